#include "client/session/demoplayback.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <optional>

#include "client/base/luaevents.h"
#include "client/camera/camera.h"
#include "client/camera/turretproxy.h"
#include "client/camera/worldframe.h"
#include "client/frame/benchmark.h"
#include "client/frame/introprogressticker.h"
#include "client/frame/levelgfx.h"
#include "client/session/builtincommands.h"
#include "client/session/clientengine.h"
#include "client/session/simulation.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "gk/namedlog.h"
#include "gk/progressticker.h"
#include "gk/random.h"
#include "gk/sound/soundupdate.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luapcall.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectkey.h"
#include "objectengine/objectmanager.h"
#include "objects/inventoryitemmanager.h"
#include "objects/object.h"
#include "wgafnet/encbuf.h"

VfsFile* g_demo_file = nullptr;
uint32_t g_demo_start_time = 0;
int32_t g_demo_end_time = 0;

namespace {

constexpr uint16_t kDemoLocalOwner = 0x7FFD;
constexpr int32_t kDefaultSector = 200;
constexpr uint32_t kShipClassFlag = 0x8000;
constexpr uint32_t kPrerollStepMs = 64;
constexpr float kPrerollStepSeconds = 0.064f;
// The bytes of an object record before its state: owner, serial, class id
// and the state's bit length.
constexpr int64_t kObjectRecordBytes = 12;
constexpr int kEventKindContext = 2;
constexpr uint8_t kEndOfDemoEvent = 15;
constexpr uint8_t kDroppedEvents[] = {6, 12};

// The readers of the recording call the session's receivers, and through
// them the scripts: a script may stop the playback or start another (the
// file the reader holds is then closed), or run frames nested in its handler
// (a modal dialog), whose steps must not read on behind the reader's back.
// Counts the recordings closed, so that a reader can tell its file is gone.
uint32_t g_demo_files_closed = 0;
// A step is under way.
bool g_demo_stepping = false;

// The message record types the network client writes.
enum RecordType : uint32_t { kGameEvent = 0, kObjectAdd = 1, kObjectRemove = 2, kObjectUpdate = 3 };

// The bytes of one record, wrapped as a plain stream read from its start.
struct RecordBuffer {
  uint8_t bytes[kDemoBufferBytes] = {};
  EncodeBuffer stream;
};

int64_t BytesLeft(VfsFile* file) {
  const int64_t left = VfsSize(file) - VfsTell(file);
  return left > 0 ? left : 0;
}

// Reads the state bytes of a bit length; false (logged) when they do not
// fit the buffer or the file.
bool ReadBits(VfsFile* file, uint32_t bits, RecordBuffer& out) {
  const uint64_t bytes = (uint64_t{bits} + 7) / 8;
  if (bytes > static_cast<uint64_t>(kDemoBufferBytes)) {
    LogPrintf(g_game_log, "Demo record of %u bits does not fit the %d-byte buffer\n", bits, kDemoBufferBytes);
    return false;
  }
  if (static_cast<int64_t>(bytes) > BytesLeft(file)) {
    LogPrintf(g_game_log, "Demo record of %u bits runs past the end of the recording\n", bits);
    return false;
  }
  std::memset(out.bytes, 0, sizeof(out.bytes));
  VfsRead(out.bytes, static_cast<size_t>(bytes), file);
  EncodeBuffer& s = out.stream;
  s.m_buf = out.bytes;
  s.m_size = kDemoBufferBytes;
  s.m_len = static_cast<int32_t>(bytes);
  s.m_lastbits = static_cast<int32_t>(bits % 8);
  s.m_ptr = 0;
  s.m_bitpos = 7;
  return true;
}

// One object record of the snapshot handed to the session as an add; false
// when its state cannot be read.
bool AddSnapshotObject(VfsFile* file, RecordBuffer& buffer, uint16_t& owner, uint16_t& serial, uint32_t& classId) {
  owner = static_cast<uint16_t>(VfsReadU16(file));
  serial = static_cast<uint16_t>(VfsReadU16(file));
  classId = VfsReadU32(file);
  const uint32_t bits = VfsReadU32(file);
  if (!ReadBits(file, bits, buffer)) return false;
  if (g_client_engine) g_client_engine->ObjectAdd(owner, serial, static_cast<uint16_t>(classId), &buffer.stream);
  return true;
}

// A snapshot count the rest of the file cannot hold (12 bytes a record at
// least) is refused.
bool CountFits(VfsFile* file, uint32_t count) {
  if (int64_t{count} * kObjectRecordBytes <= BytesLeft(file)) return true;
  LogPrintf(g_game_log, "Demo snapshot claims %u objects, more than the recording holds\n", count);
  return false;
}

// 0 when the current progress ticker asks the loader to stop.
bool TickCurrent() { return !g_current_ticker || g_current_ticker->Tick(__FILE__, __LINE__) != 0; }

void ReleaseCameraAnchor() {
  if (Object* anchor = g_camera_anchor) {
    g_camera_anchor = nullptr;
    anchor->Release();
  }
}

void CloseDemoFile() {
  if (!g_demo_file) return;
  VfsClose(g_demo_file);
  g_demo_file = nullptr;
  ++g_demo_files_closed;
}

// Ends an aborted load: the file is not left open for the next start.
bool AbortLoad(bool result) {
  CloseDemoFile();
  return result;
}

void SetSessionTime(int32_t time) {
  if (g_game_clock) g_game_clock->Reset(time);
  if (g_object_engine) g_object_engine->m_TimeMs = time;
}

// Sets DemoStuff[field] to the value on top of the stack (popped) when
// DemoStuff is a table; a failure is ignored as a failing statement is.
int SetDemoStuffField(lua_State* L) {
  const char* field = static_cast<const char*>(lua_touserdata(L, 1));
  lua_getglobal(L, "DemoStuff");
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, field);
  }
  return 0;
}

void SetDemoStuff(const char* field, void (*push)(lua_State*, const void*), const void* value) {
  lua_State* L = LuaState;
  if (!L) return;
  const int top = lua_gettop(L);
  lua_pushcfunction(L, SetDemoStuffField);
  lua_pushlightuserdata(L, const_cast<char*>(field));
  push(L, value);
  lua_pcall(L, 2, 0, 0);
  lua_settop(L, top);
}

void SetDemoStuffNumber(const char* field, double value) {
  SetDemoStuff(
      field, [](lua_State* L, const void* v) { lua_pushnumber(L, *static_cast<const double*>(v)); }, &value);
}

void SetDemoStuffText(const char* field, const char* text) {
  if (!text) return;
  SetDemoStuff(
      field, [](lua_State* L, const void* v) { lua_pushstring(L, static_cast<const char*>(v)); }, text);
}

// DemoStuff.InitPlayback(), protected; a failure is ignored.
void CallInitPlayback() {
  lua_State* L = LuaState;
  if (!L) return;
  const int top = lua_gettop(L);
  lua_getglobal(L, "DemoStuff");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "InitPlayback");
    lua_pcall(L, 0, 0, 0);
  }
  lua_settop(L, top);
}

void CollectLuaGarbage(int then) {
  lua_State* L = LuaState;
  if (!L) return;
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, then, 0);
}

void ReleaseSensorAxes(InputManager& input) {
  if (input.m_demoFlag) {
    for (uint32_t code = kAccelXCode; code <= kAccelZCode; ++code) {
      BindRecord* record = input.FindBind(code);
      if (record && record->press) record->press->Invoke(0, input.m_noArgs);
    }
    input.m_demoFlag = 0;
  }
  input.m_headFlySuspended = 1;
  input.ReleaseHeadFly();
}

// The demo ship takes the camera and the look of a demo.
void SetUpDemoShip(Object& ship, bool quiet, bool big) {
  TheViewCamera.position = ship.position;
  TheViewCamera.listenerPosition = ship.position;
  if (g_radar_hud) g_radar_hud->SetTarget(0);
  g_camera_mode = kCameraMount;
  SetupMountCamera();
  if (!quiet && g_inventory_item_manager) {
    EnterTurret(g_inventory_item_manager->GetItemTypeByName("Blaster01"), &ship, -1, -1);
  }
  const uint32_t classId = static_cast<uint32_t>(ship.classId) & 0x7FFF;
  ObjectDef* def = g_object_manager ? g_object_manager->FindDef(classId) : nullptr;
  if (def) SetDemoStuffText("meshname", def->GetParameter("MeshName"));
  SetDemoStuffNumber("shipmass", ship.mass);
  SetDemoStuffNumber("shipmaxspeed", 200);
  ship.Do(1, nullptr);
  uint32_t record[8] = {};
  ship.Do(7, record);
  for (int i = 0; i < 6; ++i) record[i] = 0;
  record[7] = record[6];
  ship.Do(58, record);
  float glow = 1000000.0f;
  ship.Do(76, &glow);
  if (big) {
    int32_t on = 1;
    ship.Do(124, &on);
  }
}

void Preroll(uint32_t prerollMs) {
  const int64_t savedMode = g_fixed_timestep;
  g_fixed_timestep = kPrerollStepMs;
  SetSessionTime(static_cast<int32_t>(g_demo_start_time));
  const uint32_t steps = (prerollMs - 1) / kPrerollStepMs + 1;
  for (uint32_t i = 0; i < steps; ++i) {
    if (g_game_clock) g_game_clock->Tick();
    DemoPlaybackStep(g_game_clock ? g_game_clock->Now() : 0);
    RunSimulation();
    if (g_supervisor) g_supervisor->UpdateObjects(kPrerollStepSeconds);
    UpdateCamera(kPrerollStepSeconds);
    Update3DSounds(kPrerollStepSeconds);
    UpdateSound();
  }
  g_fixed_timestep = savedMode;
  SetSessionTime(static_cast<int32_t>(g_demo_start_time + prerollMs));
}

uint64_t MillisecondsSince(uint64_t t0) {
  const uint64_t d = ReadHighResCounter() - t0;
  if (g_high_res_state.load() != 1) return d / 1000;
  const int64_t frequency = g_high_res_frequency.load();
  return frequency > 0 ? d * 1000 / static_cast<uint64_t>(frequency) : d / 1000;
}

}  // namespace

bool StartDemoPlayback(const char* name, int32_t durationMs, bool quiet, int32_t prerollMs, bool) {
  if (!name) return true;
  const bool big = std::strcmp(name, "bigstation29.km.rec") == 0;
  if (durationMs < 0) durationMs = 0;
  if (prerollMs < 0) prerollMs = 0;
  RandomSeed(kDemoRandomSeed);
  if (!quiet) {
    LoadingProgressTicker screen(1000000);
    screen.Tick(__FILE__, __LINE__);
    screen.Tick(__FILE__, __LINE__);
  }
  const uint64_t t0 = ReadHighResCounter();
  if (g_unload_textures && g_supervisor) g_supervisor->UnloadAllTextures();

  CloseDemoFile();
  g_demo_file = VfsOpen(name, "rb", nullptr);
  if (!g_demo_file) return true;
  VfsFile* file = g_demo_file;
  // True once a handler of the snapshot's objects or of the preroll's records
  // has started another playback, which has then taken over from this load.
  const uint32_t opened = g_demo_files_closed;
  auto replaced = [opened] { return g_demo_files_closed != opened; };

  if (TheInputManager) ReleaseSensorAxes(*TheInputManager);

  g_demo_start_time = VfsReadU32(file);
  g_current_sector_id = static_cast<int32_t>(VfsReadU32(file));
  VfsReadU16(file);
  const uint32_t remoteCount = VfsReadU32(file);
  if (!CountFits(file, remoteCount)) return AbortLoad(true);
  if (!TickCurrent()) return AbortLoad(false);
  if (g_object_engine) g_object_engine->Clear();
  if (!TickCurrent()) return AbortLoad(false);
  SetSessionTime(static_cast<int32_t>(g_demo_start_time));
  if (g_current_sector_id == 0) g_current_sector_id = kDefaultSector;
  UnloadLevelGfx();
  if (!TickCurrent()) return AbortLoad(false);
  if (g_supervisor) g_supervisor->ClearLights();
  if (!TickCurrent()) return AbortLoad(false);
  if (!quiet) {
    LoadLevelGfx(g_current_sector_id, 0);
    if (!TickCurrent()) return AbortLoad(false);
  }
  SetDemoStuffNumber("sectorid", g_current_sector_id);
  if (g_object_engine) g_object_engine->m_LocalOwner = kDemoLocalOwner;

  auto buffer = std::make_unique<RecordBuffer>();
  uint16_t owner = 0, serial = 0;
  uint32_t classId = 0;
  for (uint32_t i = 0; i < remoteCount; ++i) {
    if (!AddSnapshotObject(file, *buffer, owner, serial, classId)) return AbortLoad(true);
    if (replaced()) return true;
  }
  const uint32_t localCount = VfsReadU32(file);
  if (!CountFits(file, localCount)) return AbortLoad(true);
  std::unique_ptr<LoadingProgressTicker> ticker;
  if (!quiet && localCount != 0) ticker = std::make_unique<LoadingProgressTicker>(static_cast<int>(localCount));
  ReleaseCameraAnchor();
  const bool wantShip = durationMs != 0 || std::strcmp(name, "first.tutorial.rec") != 0;
  for (uint32_t i = 0; i < localCount; ++i) {
    if (!AddSnapshotObject(file, *buffer, owner, serial, classId)) return AbortLoad(true);
    if (replaced()) return true;
    if (ticker && ticker->Tick(__FILE__, __LINE__) == 0) return AbortLoad(false);
    if ((classId & kShipClassFlag) && wantShip && g_object_engine) {
      if (Object* ship = g_object_engine->GetObjectByID(MakeObjectKey(owner, serial))) {
        ReleaseCameraAnchor();
        ship->AddRef();
        g_camera_anchor = ship;
      }
    }
  }

  // The end time holds during the preroll too, so the preroll plays the
  // records it covers; it counts toward the duration.
  g_demo_end_time =
      static_cast<int32_t>(g_demo_start_time + (durationMs != 0 ? static_cast<uint32_t>(durationMs) : 0x7FFFFFFFu));
  if (prerollMs != 0) Preroll(static_cast<uint32_t>(prerollMs));
  if (replaced()) return true;
  if (Object* ship = g_camera_anchor) SetUpDemoShip(*ship, quiet, big);
  ticker.reset();
  g_demo_playing = 1;
  if (!quiet) {
    CallInitPlayback();
    FireLuaEvent("STARTDEMO");
  }
  CollectLuaGarbage(LUA_GCSTOP);
  if (prerollMs == 0) SetSessionTime(static_cast<int32_t>(g_demo_start_time));
  if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log, "Scene %s load time: %u ms\n", name,
                          static_cast<unsigned>(MillisecondsSince(t0)));
  }
  // A STARTDEMO handler may have ended the playback already: nothing is
  // measured then, and the player's settings stay.
  if (g_demo_playing)
    ResetBenchmarkCounters();
  else
    ResetBenchmarkTiming();
  if (g_fixed_timestep != 0) g_tiled_benchmark = g_tiled_benchmark_grid_size > 1;
  return true;
}

float DemoShipSpeed(const Object& ship) {
  Float3 velocity = ship.velocity;
  if (ship.parent) velocity = velocity - ship.parent->GetPointVelocity(ship.position);
  return std::sqrt(LengthSquared(velocity));
}

int DemoPlaybackStep(int32_t now) {
  VfsFile* file = g_demo_file;
  if (!file) return -1;
  if (g_fixed_timestep == -1) return 0;
  // A frame nested in a handler of the step under way plays nothing: the
  // records wait, in order, for that step.
  if (g_demo_stepping) return 0;
  g_demo_stepping = true;
  struct EndStep {
    ~EndStep() { g_demo_stepping = false; }
  } endStep;
  // The step's records are held as a received packet's messages are, for
  // the whole demo: the session's first line of each kind, then a count.
  std::optional<GKLogRepeats::Span> held;
  if (g_client_engine) held.emplace(g_client_engine->m_objects.m_ReplayLines);
  const uint32_t opened = g_demo_files_closed;
  auto buffer = std::make_unique<RecordBuffer>();
  int result = 0;
  for (;;) {
    if (static_cast<int32_t>(static_cast<uint32_t>(g_demo_end_time) - static_cast<uint32_t>(now)) <= 0) {
      result = -1;
      break;
    }
    VfsReadU32(file);  // the direction: sent and received records play alike
    const uint32_t time = VfsReadU32(file);
    if (VfsAtEnd(file)) {
      result = file->entry ? -1 : 1;
      break;
    }
    if (static_cast<int32_t>(time - static_cast<uint32_t>(now)) > 0) {
      VfsSeek(file, -8, SEEK_CUR);
      break;
    }
    const uint32_t type = VfsReadU32(file);
    EventIF* sink = g_client_engine;
    bool ended = false;
    switch (type) {
      case kGameEvent: {
        const uint32_t source = VfsReadU32(file);
        if (!ReadBits(file, VfsReadU32(file), *buffer)) {
          ended = true;
          break;
        }
        uint8_t kind = 0;
        buffer->stream.GetByte(kind, kEventKindContext);
        if (kind == kEndOfDemoEvent) {
          ended = true;
          break;
        }
        if (kind == kDroppedEvents[0] || kind == kDroppedEvents[1]) break;
        // Rewound, as the network client hands live events over.
        buffer->stream.StartRead();
        if (sink) sink->GameEvent(&buffer->stream, source, 0);
        break;
      }
      case kObjectAdd: {
        const uint32_t owner = VfsReadU32(file);
        const uint32_t serial = VfsReadU32(file);
        const uint32_t classId = VfsReadU32(file);
        if (!ReadBits(file, VfsReadU32(file), *buffer)) {
          ended = true;
          break;
        }
        if (sink) {
          sink->ObjectAdd(static_cast<uint16_t>(owner), static_cast<uint16_t>(serial), static_cast<uint16_t>(classId),
                          &buffer->stream);
        }
        break;
      }
      case kObjectRemove: {
        const uint32_t owner = VfsReadU32(file);
        const uint32_t serial = VfsReadU32(file);
        if (sink) sink->ObjectRemove(static_cast<uint16_t>(owner), static_cast<uint16_t>(serial));
        break;
      }
      case kObjectUpdate: {
        const uint32_t owner = VfsReadU32(file);
        const uint32_t serial = VfsReadU32(file);
        if (!ReadBits(file, VfsReadU32(file), *buffer)) {
          ended = true;
          break;
        }
        if (sink) sink->ObjectUpdate(static_cast<uint16_t>(owner), static_cast<uint16_t>(serial), &buffer->stream);
        break;
      }
      default:
        break;
    }
    if (ended) {
      result = -1;
      break;
    }
    // A handler stopped the playback or started another: this step is over,
    // and the file it read is gone.
    if (g_demo_files_closed != opened) return 0;
  }
  if (Object* ship = g_camera_anchor) {
    if (lua_State* L = PushLuaFunction("DemoShipSpeed")) {
      lua_pushnumber(L, DemoShipSpeed(*ship));
      LuaPCall(L, 1, 0, false);
    }
  }
  return result;
}

void StopDemoPlayback(bool quiet) {
  g_tiled_benchmark = 0;
  g_tile_index = 0;
  if (g_demo_file) {
    if (ArchiveEntry* entry = g_demo_file->entry; entry && !entry->name.empty()) EndBenchmarkScene(entry->name.c_str());
    CloseDemoFile();
  }
  ReleaseCameraAnchor();
  LeaveTurret();
  g_camera_mode = kCameraCockpit;
  if (TheInputManager) TheInputManager->SetFocus();
  SetupCockpitCamera();
  UpdateWorldReferenceFrame(Matrix3::Identity());
  if (g_object_engine) g_object_engine->Clear();
  // What the recording repeated is counted up with its end.
  if (g_client_engine) g_client_engine->m_objects.m_ReplayLines.End(g_game_log);
  g_demo_playing = 0;
  if (TheInputManager) {
    TheInputManager->m_demoFlag = 1;
    TheInputManager->m_headFlySuspended = 0;
  }
  // The measurement is over: the player's own render settings come back.
  ReleaseBenchmarkRenderSettings();
  if (!quiet) FireLuaEvent("ENDDEMO");
  CollectLuaGarbage(LUA_GCRESTART);
}
