#include "client/gamemain.h"

#include <cstdio>
#include <memory>

#include "client/base/startupoptions.h"
#include "client/camera/cockpit.h"
#include "client/engineobjects.h"
#include "client/gamethread.h"
#include "client/renderhooks.h"
#include "gk/cputopology.h"
#include "gk/fx/fxinfo.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/messagetable.h"
#include "gk/supervisor/shadowmaps.h"
#include "gk/supervisor/supervisor.h"
#include "gk/sysreport.h"
#include "platform/audio/audiolog.h"

namespace {

// The console log of the run: made current at the start, and when the
// session has not deleted it, deleted at the end with the previous sink put
// back (the run may end by a thrown code too).
class RunLog {
 public:
  RunLog() : m_previous(g_game_log), m_log(new GameLog) { g_game_log = m_log; }
  ~RunLog() {
    if (g_game_log == m_log) {
      delete m_log;
      g_game_log = m_previous;
    } else if (!g_game_log) {
      g_game_log = m_previous;
    }
  }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

 private:
  GameLog* m_previous;
  GameLog* m_log;
};

// The audio layer's lines (its device, ALSA's own errors) go to the console
// log for the run. They come from the audio threads, so they are written
// through a sink of their own rather than the current one, which the game
// thread swaps.
class AudioLogScope {
 public:
  AudioLogScope() : m_previous(plat::SetAudioLogSink([](const std::string& line) { GameLog().Write(line.c_str()); })) {}
  ~AudioLogScope() { plat::SetAudioLogSink(m_previous); }
  AudioLogScope(const AudioLogScope&) = delete;
  AudioLogScope& operator=(const AudioLogScope&) = delete;

 private:
  plat::AudioLogSink m_previous;
};

// Destroys the supervisor (it writes the chosen drivers and mode to
// config.ini) and clears its pointer.
class SupervisorScope {
 public:
  SupervisorScope() = default;
  ~SupervisorScope() {
    delete g_supervisor;
    g_supervisor = nullptr;
  }
  SupervisorScope(const SupervisorScope&) = delete;
  SupervisorScope& operator=(const SupervisorScope&) = delete;
};

}  // namespace

int CreateSupervisor() {
  RegisterRenderHooks();
  RegisterConsoleCommands();
  InstallMessageTable(g_default_message_table, kMessageTableCount);
  if (g_fxinfo && !g_fxinfo->IsLoaded()) g_fxinfo->LoadFile("dat/effects.dat");
  if (!g_supervisor) g_supervisor = new Supervisor();
  g_supervisor->ShadowState().cockpitHook = &ShownCockpitModel;
  return 1;
}

int GameMain(int argc, char** argv) {
  WriteSystemReport();
  CountProcessors();
  RaiseAndPinCurrentThread(NextCpuCore());

  RunLog log;
  AudioLogScope audioLog;
  g_game_start_stamp = static_cast<int64_t>(ReadHighResCounter());
  ParseStartupOptions(argc, argv);

  SupervisorScope supervisor;
  CreateSupervisor();

  g_do_mp = TheIniFuncs()->GetInt("Kessaran", "multithreaded", g_do_mp, "config.ini") != 0;
  std::printf(g_do_mp ? "Using multithreaded rendering.\n" : "Using singlethreaded rendering.\n");
  std::printf("Using %d physics worker threads. and g_do_mp = %d\n", g_num_physics_threads, g_do_mp);
  std::printf("using other arch.\n");
  std::fflush(stdout);

  int result = 0;
  if (g_do_mp) {
    result = StartGameThread();
  } else {
    result = OpenGameWindow();
    if (result == 0) result = RunGame();
  }
  return result;
}
