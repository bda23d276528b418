// Demo recordings (".rec"): the input is loaded as a recording from the file
// layer and played to its end, the clock stepping through the whole range of
// record times, then the playback is stopped. The session's object classes
// are two plain networked classes, one of them a player ship's, so that a
// snapshot can name a demo ship.
#include <cstdint>

#include "client/scripthooks.h"
#include "client/session/clientengine.h"
#include "client/session/demoplayback.h"
#include "fuzz/support/fuzzsupport.h"
#include "gk/gameclock.h"
#include "objectengine/objectmanager.h"
#include "objects/wgafobject.h"

namespace {

class PlainDef : public ObjectDef {
 public:
  void BuildPrototype() override {
    if (!prototype) SetPrototype(new WGAFObject);
  }
};

constexpr const char* kName = "fuzz.rec";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_object_manager = new ObjectManager;
  g_object_manager->RegisterDef("plain", new PlainDef, 5);
  g_object_manager->RegisterDef("ship", new PlainDef, 6);
  // The session of the whole run: it publishes the clock, the object engine
  // and the input manager the playback uses.
  static ClientEngine* session = new ClientEngine;
  g_client_engine = session;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ResetFileLayer();
  kesfuzz::MemoryFile file(kName, data, size);
  // The fuzz set-up freezes the clock, which would freeze playback too.
  g_fixed_timestep = 16;
  StartDemoPlayback(kName, 0, true, 0, false);
  if (g_demo_playing) {
    // The step answers every record up to now; doubling distances reach
    // every time a record can carry within a bounded number of steps.
    int32_t now = static_cast<int32_t>(g_demo_start_time);
    if (DemoPlaybackStep(now) == 0) {
      for (uint32_t distance = 1; distance < 0x80000000u; distance *= 2) {
        if (DemoPlaybackStep(static_cast<int32_t>(g_demo_start_time + distance)) != 0) break;
      }
    }
    StopDemoPlayback(true);
  }
  g_fixed_timestep = -1;
  return 0;
}
