#pragma once
// A session with a driver, the session cvars and the "set" command, as the
// session run has them when it calls Init; the settings it changes are back
// at their defaults after each test.
#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/consolecommands.h"
#include "client/base/cvars.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/supervisor.h"
#include "tests/client/sessionfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace sessiontest {

class SessionWithSettings : public SessionTest {
 protected:
  SessionWithSettings() {
    driver.SetMode(0, "test");
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    ResetSettings();
    CreateCVarRegistries();
    RegisterCVars();
    DeleteCommandList();
    LinkCommand(new CommandFunc("set", SetCommand, 0));
  }
  ~SessionWithSettings() override {
    engine.reset();
    g_supervisor = nullptr;
    DeleteCommandList();
    DeleteCVarRegistries();
    ResetSettings();
    g_distance_lod_index = 19;
    ConfigLoaded = false;
    ConfigDirty = false;
  }
  static void ResetSettings() {
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_background_settings = BackgroundSettings{};
  }

  kestest::RecordingGKGL driver;
  Supervisor supervisor;
};

}  // namespace sessiontest
