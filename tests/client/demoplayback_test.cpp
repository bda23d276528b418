// Compiled on its own: its helpers share names with other tests of the folder.
// Demo recording and playback: the recording's header, the reader's timing
// of records, the demo ship, the stop, and recordings that are broken.
#include "client/session/demoplayback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "client/base/cvars.h"
#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/worldframe.h"
#include "client/frame/benchmark.h"
#include "client/frame/framerate.h"
#include "client/frame/levelgfx.h"
#include "client/screens/optionlists.h"
#include "client/session/builtincommands.h"
#include "client/session/demorecording.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/gameclock.h"
#include "gk/namedlog.h"
#include "gk/runcontrol.h"
#include "gk/scene/background.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/glowquality.h"
#include "gk/vfs.h"
#include "objects/wgafobject.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/client/demowriter.h"
#include "tests/client/sessionfixture.h"
#include "tests/client/sessiontest.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"

namespace {

using demotest::RecWriter;
using sessiontest::EventOfKind;
using sessiontest::kPlainClass;
using sessiontest::RunChunk;
using sessiontest::StateAt;

constexpr uint32_t kStart = 50000;
constexpr uint16_t kShipClass = 6;

std::vector<int>& ShipCommands() {
  static std::vector<int> commands;
  return commands;
}

// A ship that logs the commands it is given; command 7 answers 1..8.
class CommandedShip : public WGAFObject {
 public:
  Object* Clone() override { return new CommandedShip(*this); }
  bool Do(int command, void* data) override {
    ShipCommands().push_back(command);
    auto* record = static_cast<uint32_t*>(data);
    if (command == 7) {
      for (uint32_t i = 0; i < 8; ++i) record[i] = i + 1;
    }
    if (command == 58) std::copy(record, record + 8, handedBack);
    return true;
  }
  static inline uint32_t handedBack[8] = {};
};

class ShipDef : public ObjectDef {
 public:
  void BuildPrototype() override {
    if (!prototype) SetPrototype(new CommandedShip);
  }
  const char* GetParameter(const char* key) override {
    return std::string(key) == "MeshName" ? "it's \"odd\"]]" : ObjectDef::GetParameter(key);
  }
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DemoPlayback : public sessiontest::SessionTest {
 protected:
  DemoPlayback() {
    g_object_manager->RegisterDef("ship", new ShipDef, kShipClass);
    // Fixed steps: the clock reads exactly what it was reset to.
    g_fixed_timestep = 16;
    ShipCommands().clear();
    std::snprintf(g_benchmark_times_log, sizeof(g_benchmark_times_log), "%s", "demo_times.log");
  }
  ~DemoPlayback() override {
    if (g_demo_playing) StopDemoPlayback(true);
    StopRecording();
    g_fixed_timestep = 0;
    g_current_sector_id = 0;
    g_benchmark_times_log[0] = 0;
    // A playback leaves its sector's background up for the next scene.
    UnloadLevelGfx();
    ResetLevelGfxSector();
  }
  // A recording with no objects followed by the writer's records.
  static RecWriter Empty(uint32_t sector = 7) { return std::move(RecWriter().Header(kStart, sector).U32(0).U32(0)); }
  bool Start(const RecWriter& rec, int32_t duration = 0, bool quiet = true, int32_t preroll = 0,
             const char* name = "test.rec") {
    EXPECT_TRUE(rec.Save(name));
    return StartDemoPlayback(name, duration, quiet, preroll, false);
  }
  int32_t Now() const { return engine->m_clock.Now(); }
};

TEST_F(DemoPlayback, AnEmptySceneRecordsEighteenBytesThenTheClientsRecordsUnderThePartNameUntilTheStop) {
  engine->m_clock.Reset(1234);
  g_current_sector_id = 9;
  auto network = std::make_unique<WGAFClientInst>(&engine->m_events, engine.get(), 0, false);
  WGAFClientInst& client = *network;
  engine->m_network = std::move(network);

  ASSERT_TRUE(StartRecording("a.rec"));
  EXPECT_EQ(client.m_recording, g_recording_file);
  const std::vector<uint8_t> header = {0xD2, 4, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> want = header;
  want[8] = static_cast<uint8_t>(engine->m_objects.m_LocalOwner);
  want[9] = static_cast<uint8_t>(engine->m_objects.m_LocalOwner >> 8);
  client.RemoveObject(2, 10);
  // Flushed per record: what is on disk now is readable.
  RecWriter remove;
  remove.Remove(1234, 2, 10, 2);
  want.insert(want.end(), remove.bytes.begin(), remove.bytes.end());
  EXPECT_EQ(ReadFile("a.rec.part"), want);
  EXPECT_FALSE(std::ifstream("a.rec").good());

  // A second recording completes the first.
  ASSERT_TRUE(StartRecording("b.rec"));
  EXPECT_EQ(ReadFile("a.rec"), want);
  EXPECT_FALSE(std::ifstream("a.rec.part").good());
  StopRecording();
  EXPECT_EQ(client.m_recording, nullptr);
  EXPECT_EQ(g_recording_file, nullptr);
  EXPECT_EQ(ReadFile("b.rec").size(), 18u);
  // A recording that cannot be created changes nothing.
  EXPECT_FALSE(StartRecording("no/such/dir/c.rec"));
  EXPECT_EQ(g_recording_file, nullptr);
}

// A recording never takes a name where something other than a regular file
// stands: one named so is refused before it starts, and one whose name a
// pipe took meanwhile stays under its part name.
TEST_F(DemoPlayback, ARecordingNeverTakesANameThatIsNotARegularFile) {
  ASSERT_EQ(mkfifo("pipe.rec", 0600), 0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(StartRecording("pipe.rec"));
  EXPECT_EQ(g_recording_file, nullptr);
  EXPECT_FALSE(plat::FileExists("pipe.rec.part"));

  ASSERT_TRUE(StartRecording("late.rec"));
  ASSERT_EQ(mkfifo("late.rec", 0600), 0);
  StopRecording();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_recording_file, nullptr);
  for (const char* name : {"pipe.rec", "late.rec"}) {
    struct stat st{};
    ASSERT_EQ(lstat(name, &st), 0) << name;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
  }
  EXPECT_EQ(ReadFile("late.rec.part").size(), 18u);
}

// A recording whose records cannot all be written (the disk took no more)
// never takes the name: an earlier recording there stays whole, the part
// file goes, and one line says so.
TEST_F(DemoPlayback, ARecordingThatCannotBeWrittenKeepsTheEarlierOneAndIsSaid) {
  auto network = std::make_unique<WGAFClientInst>(&engine->m_events, engine.get(), 0, false);
  WGAFClientInst& client = *network;
  engine->m_network = std::move(network);
  ASSERT_TRUE(StartRecording("rec.dem"));
  client.RemoveObject(2, 10);
  StopRecording();
  const std::vector<uint8_t> earlier = ReadFile("rec.dem");
  ASSERT_GT(earlier.size(), 18u);
  CallsAfterDelivery();

  {
    // Room for the header and the empty scene, not for a record.
    kestest::FileSizeLimit limit(20);
    ASSERT_TRUE(StartRecording("rec.dem"));
    client.RemoveObject(2, 11);
    client.RemoveObject(2, 12);
    StopRecording();
  }
  EXPECT_EQ(ReadFile("rec.dem"), earlier);
  EXPECT_FALSE(std::ifstream("rec.dem.part").good());
  const std::string line = "Recording rec.dem could not be written to the end; it was not changed.\n";
  EXPECT_EQ(CallsAfterDelivery(),
            (std::vector<std::string>{"GameLog " + line, "ProcessEvent CHAT_MSG_PRINT {msg=" + line + "}"}));
}

// The recording is opened through the resolver, which finds a folder (or an
// earlier recording) spelled in another case: it is written there, and the
// stop renames that part file to the name the resolver gives the recording,
// whether the recording is whole or could not be written.
TEST_F(DemoPlayback, ARecordingIntoAFolderSpelledInAnotherCaseLandsAtTheResolvedName) {
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // made first
    const char* earlier;               // a file standing before, holding "earlier"; or null
    const char* asked;
    bool full;             // the disk takes no record
    const char* recorded;  // the file that holds the recording, or null: the earlier one is kept
  } cases[] = {
      {"a folder in another case", {"Demos"}, nullptr, "demos/rec.dem", false, "Demos/rec.dem"},
      {"nested folders", {"Demos", "Demos/Today"}, nullptr, "DEMOS/today/rec.dem", false, "Demos/Today/rec.dem"},
      {"an earlier recording in another case", {"Demos"}, "Demos/REC.DEM", "demos/rec.dem", false, "Demos/REC.DEM"},
      {"a write that fails", {"Demos"}, "Demos/REC.DEM", "demos/rec.dem", true, nullptr},
  };
  auto network = std::make_unique<WGAFClientInst>(&engine->m_events, engine.get(), 0, false);
  WGAFClientInst& client = *network;
  engine->m_network = std::move(network);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestest::TempDir folder;
    kestest::ScopedChdir inFolder{folder.path()};
    for (const char* made : c.folders) ASSERT_TRUE(std::filesystem::create_directory(made));
    if (c.earlier) std::ofstream(c.earlier) << "earlier";
    {
      std::optional<kestest::FileSizeLimit> limit;
      if (c.full) limit.emplace(20);  // the header and the empty scene, no record
      ASSERT_TRUE(StartRecording(c.asked));
      client.RemoveObject(2, 10);
      StopRecording();
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
      if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(".").string());
    // One file: nothing was left under the part name.
    EXPECT_EQ(files, std::vector<std::string>{c.recorded ? c.recorded : c.earlier});
    if (c.recorded) {
      // The header, the empty scene and the one record.
      EXPECT_GT(ReadFile(c.recorded).size(), 18u);
    } else {
      EXPECT_EQ(ReadFile(c.earlier), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    }
  }
}

TEST_F(DemoPlayback, RecordsPlayWhenTheirTimeComesInFileOrderWithDroppedKindsAndSentRecordsAlike) {
  EventBuf state = StateAt(1, 2, 3);
  EventBuf moved = StateAt(4, 5, 6);
  EventBuf six = EventOfKind(6), twelve = EventOfKind(12), nine = EventOfKind(9);
  RecWriter rec = Empty(0);
  rec.Add(kStart, 3, 4, kPlainClass, state)
      .Update(kStart, 3, 4, moved, 2)
      .Event(kStart + 100, 77, six)
      .Event(kStart + 100, 77, twelve, 2)
      .Event(kStart + 100, 78, nine, 2)
      .Remove(kStart + 200, 3, 4, 2);
  ASSERT_TRUE(Start(rec));
  ASSERT_EQ(g_demo_playing, 1);
  EXPECT_EQ(engine->m_objects.m_LocalOwner, 0x7FFD);
  EXPECT_EQ(g_current_sector_id, 200);
  EXPECT_EQ(Now(), static_cast<int32_t>(kStart));
  Calls();

  struct Step {
    uint32_t now;
    int result;
    std::vector<std::string> calls;
  };
  const Step steps[] = {
      {kStart, 0, {"ObjectAdd 3 4 5", "ObjectUpdate 3 4"}},
      {kStart + 99, 0, {}},
      {kStart + 100, 0, {"GameEvent " + sessiontest::Buf(nine) + " 78 0"}},
      {kStart + 100, 0, {}},
      {kStart + 250, 1, {"ObjectRemove 3 4"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    EXPECT_EQ(DemoPlaybackStep(static_cast<int32_t>(s.now)), s.result);
    EXPECT_EQ(Calls(), s.calls);
  }
  EXPECT_FALSE(InWorld(3, 4));
}

// A recording holds what a server sent: steps of three hundred records
// naming the player's own object cost the log the first one's line, and the
// count of the others when the demo ends, as a connection's packets do.
TEST_F(DemoPlayback, StepsOfRepeatedRefusedRecordsCostTheDemoALineAndACount) {
  constexpr int kRecords = 300;
  RecWriter rec = Empty(0);
  for (int i = 1; i <= kRecords; ++i) rec.Remove(kStart, 0x7FFD, static_cast<uint16_t>(i));
  rec.Remove(kStart + 100, 0x7FFD, 1);
  ASSERT_TRUE(Start(rec));
  ASSERT_EQ(engine->m_objects.m_LocalOwner, 0x7FFD);
  Calls();
  const auto logged = [this] {
    std::vector<std::string> lines;
    for (const std::string& call : CallsAfterDelivery())
      if (call.rfind("GameLog ", 0) == 0) lines.push_back(call.substr(8));
    return lines;
  };
  const std::string first = "weird: the server's ObjectRemove names this client's own object (32765:1); ignored";
  EXPECT_EQ(DemoPlaybackStep(static_cast<int32_t>(kStart)), 0);
  EXPECT_EQ(logged(), std::vector<std::string>{first + "\n"});
  // The next step adds to the count.
  DemoPlaybackStep(static_cast<int32_t>(kStart + 100));
  EXPECT_EQ(logged(), std::vector<std::string>{});
  StopDemoPlayback(true);
  EXPECT_EQ(logged(),
            std::vector<std::string>{"left out: " + std::to_string(kRecords) + " more of \"" + first + "\"\n"});
}

// The object engine's lines are the demo's as well: a step of three hundred
// removals of objects the world never had costs the log the first "unable to
// remove" line and a count, as a connection's packets do.
TEST_F(DemoPlayback, StepsOfRemovalsOfUnknownObjectsCostTheDemoALineAndACount) {
  constexpr int kRecords = 300;
  RecWriter rec = Empty(0);
  for (int i = 1; i <= kRecords; ++i) rec.Remove(kStart, 3, static_cast<uint16_t>(i));
  rec.Remove(kStart + 100, 3, 1);
  ASSERT_TRUE(Start(rec));
  g_log_verbosity = 1;
  Calls();
  std::vector<std::string> logged;
  EXPECT_EQ(DemoPlaybackStep(static_cast<int32_t>(kStart)), 0);
  EXPECT_EQ(DemoPlaybackStep(static_cast<int32_t>(kStart + 100)), 1);
  StopDemoPlayback(true);
  for (const std::string& call : CallsAfterDelivery())
    if (call.rfind("GameLog ", 0) == 0) logged.push_back(call.substr(8));
  // Each removal looks in both of the engine's tables.
  const std::string first = "unable to remove object 3/1";
  EXPECT_EQ(logged, (std::vector<std::string>{first + "\n", "left out: " + std::to_string(2 * kRecords + 1) +
                                                                " more of \"" + first + "\"\n"}));
}

// A frame as the frame loop plays the recording, run from inside a script's
// handler (a modal dialog runs the frame loop nested).
int LuaNestedFrame(lua_State*) {
  if (g_demo_playing && DemoPlaybackStep(static_cast<int32_t>(kStart + 200)) != 0) StopDemoPlayback(false);
  return 0;
}

// A script's handler of a record may stop the playback, start another or run
// frames of its own: the step reads nothing more of a recording that is
// gone, and a nested frame plays nothing, the later records waiting for
// their time, in order.
TEST_F(DemoPlayback, AHandlerThatEndsTheRecordingOrRunsFramesStopsTheStepReadingOn) {
  struct Case {
    const char* label;
    const char* handler;
    std::vector<std::string> heard;  // by the step at the start
    int playing;
    std::vector<std::string> later;  // by the step after the remove's time
  } cases[] = {
      {"stops it", "Game.EndPlayback(true)", {"GameEvent"}, 0, {}},
      {"starts another", "Game.StartPlayback('other.rec', 0, true, 0)", {"GameEvent", "ProcessEvent ENDDEMO"}, 1, {}},
      {"runs a frame", "frame()", {"GameEvent", "ObjectAdd 3 4 5"}, 1, {"ObjectRemove 3 4"}},
  };
  EventBuf state = StateAt(1, 2, 3);
  EventBuf nine = EventOfKind(9);
  ASSERT_TRUE(Empty(0).Save("other.rec"));
  lua_register(L(), "frame", LuaNestedFrame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecWriter rec = Empty(0);
    rec.Event(kStart, 78, nine).Add(kStart, 3, 4, kPlainClass, state).Remove(kStart + 100, 3, 4, 2);
    ASSERT_TRUE(Start(rec));
    ASSERT_EQ(RunChunk(L(), (std::string("function GameEvent() record('GameEvent') ") + c.handler + " end").c_str()),
              "");
    Calls();
    EXPECT_EQ(DemoPlaybackStep(static_cast<int32_t>(kStart)), 0);
    EXPECT_EQ(Calls(), c.heard);
    EXPECT_EQ(g_demo_playing, c.playing);
    if (g_demo_playing) {
      DemoPlaybackStep(static_cast<int32_t>(kStart + 250));
      EXPECT_EQ(Calls(), c.later);
      StopDemoPlayback(true);
    }
    EXPECT_FALSE(InWorld(3, 4));
  }
}

// A handler of a snapshot's object that starts another playback takes over
// the load: the first load reads nothing more of its recording.
TEST_F(DemoPlayback, AStartFromAHandlerDuringTheLoadTakesOver) {
  EventBuf state = StateAt(1, 2, 3);
  RecWriter other = Empty(0);
  ASSERT_TRUE(other.Save("other.rec"));
  RecWriter rec = std::move(RecWriter().Header(kStart, 0).U32(2));
  rec.Object(2, 2, kPlainClass, state).Object(2, 3, kPlainClass, state).U32(0);
  ASSERT_EQ(RunChunk(L(), R"(
    function ObjectAdd(o, s)
      record('ObjectAdd', o, s)
      if s == 2 then Game.StartPlayback('other.rec', 0, true, 0) end
    end)"),
            "");
  ASSERT_TRUE(Start(rec, 0, true, 0, "first.rec"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"ObjectAdd 2 2"});
  EXPECT_EQ(g_demo_playing, 1);
  EXPECT_FALSE(InWorld(2, 3));
}

TEST_F(DemoPlayback, ADurationEndsAtItsTimeAndAnEndOfDemoEventEndsWithoutOne) {
  EventBuf state = StateAt(1, 2, 3);
  EventBuf fifteen = EventOfKind(15);
  RecWriter rec = Empty();
  rec.Add(kStart + 20000, 3, 4, kPlainClass, state);
  ASSERT_TRUE(Start(rec, 10000));
  EXPECT_EQ(DemoPlaybackStep(kStart + 9999), 0);
  EXPECT_EQ(DemoPlaybackStep(kStart + 10000), -1);
  EXPECT_EQ(g_demo_end_time, static_cast<int32_t>(kStart + 10000));

  RecWriter ends = Empty();
  ends.Event(kStart + 5, 1, fifteen).Add(kStart + 5, 3, 4, kPlainClass, state);
  ASSERT_TRUE(Start(ends));
  EXPECT_EQ(g_demo_end_time, static_cast<int32_t>(kStart + 0x7FFFFFFF));
  EXPECT_EQ(DemoPlaybackStep(kStart + 1000000), -1);
  EXPECT_FALSE(InWorld(3, 4));
  Calls();
  // As the frame loop does at an end: "ENDDEMO" fires.
  StopDemoPlayback(false);
  EXPECT_EQ(Calls(), std::vector<std::string>{"ProcessEvent ENDDEMO"});
}

TEST_F(DemoPlayback, PrerollStepsWholeSixtyFourMillisecondStepsAndTheClockGoesOnFromThere) {
  EventBuf state = StateAt(1, 2, 3);
  RecWriter rec = Empty();
  rec.Add(kStart + 64, 3, 4, kPlainClass, state).Add(kStart + 128, 3, 5, kPlainClass, state);
  struct Case {
    int32_t preroll;
    bool first, second;
    int32_t clock;
  };
  for (const Case& c : {Case{64, true, false, 64}, Case{65, true, true, 65}, Case{-5, false, false, 0}}) {
    SCOPED_TRACE(c.preroll);
    ASSERT_TRUE(Start(rec, 0, true, c.preroll));
    EXPECT_EQ(InWorld(3, 4), c.first);
    EXPECT_EQ(InWorld(3, 5), c.second);
    EXPECT_EQ(Now(), static_cast<int32_t>(kStart) + c.clock);
    EXPECT_EQ(engine->m_objects.m_TimeMs, static_cast<int32_t>(kStart) + c.clock);
    EXPECT_EQ(g_fixed_timestep, 16);
    StopDemoPlayback(true);
  }
}

// The speed the scripts are told is the ship's own: on a parent, the
// velocity its parent carries its position at (the parent's velocity less
// its spin crossed with the way from its centre of mass to the ship) is
// taken off.
TEST(DemoShipSpeed, IsTheShipsOwnSpeedOverWhatItsParentCarriesItAt) {
  const struct {
    const char* what;
    Float3 velocity;
    bool attached;
    Float3 parentVelocity, parentSpin, parentCentre;
    float speed;
  } cases[] = {
      {"no parent", {3, 4, 0}, false, {}, {}, {}, 5},
      {"no parent, whatever the other", {3, 4, 0}, false, {7, 7, 7}, {0, 0, 1}, {}, 5},
      {"on a parent moving straight", {10, 0, 5}, true, {10, 0, 0}, {}, {}, 5},
      // The ship 1 along x from the parent spinning about z: carried at
      // (0, -1, 0).
      {"carried along by a parent's spin", {0, -1, 3}, true, {}, {0, 0, 1}, {}, 3},
      {"still on a moving parent", {0, 6, -8}, true, {0, 6, -8}, {}, {}, 0},
      // The parent's centre of mass at (1, 0, 0) of its frame, the ship 4
      // along z from it: the parent's spin about x and its own motion carry
      // the ship at (0, 4, 1).
      {"spun about its centre of mass", {1, 6, 3}, true, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Object parent;
    parent.position = {1, 0, 0};
    parent.velocity = c.parentVelocity;
    parent.angularVelocity = c.parentSpin;
    parent.centreOfMass = c.parentCentre;
    Object ship;
    ship.position = {2, 0, c.parentCentre.x != 0 ? 4.0f : 0.0f};
    ship.velocity = c.velocity;
    ship.parent = c.attached ? &parent : nullptr;
    EXPECT_NEAR(DemoShipSpeed(ship), c.speed, 1e-5f);
    ship.parent = nullptr;
  }
}

TEST_F(DemoPlayback, TheRecordedShipCarriesTheCameraExceptInTheTutorialWithoutDuration) {
  EventBuf state = StateAt(1, 2, 3);
  RecWriter rec = std::move(RecWriter().Header(kStart, 3).U32(0).U32(2));
  rec.Object(1, 1, kPlainClass, state).Object(1, 2, 0x8000 | kShipClass, state);
  ASSERT_EQ(RunChunk(L(), "DemoStuff = {}; function DemoShipSpeed(v) speeds = (speeds or 0) + 1 end"), "");

  struct Case {
    const char* name;
    int32_t duration;
    bool ship;
    std::vector<int> commands;
  };
  const Case cases[] = {
      {"first.tutorial.rec", 0, false, {}},
      {"first.tutorial.rec", 5000, true, {1, 7, 58, 76}},
      {"bigstation29.km.rec", 0, true, {1, 7, 58, 76, 124}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipCommands().clear();
    ASSERT_EQ(RunChunk(L(), "speeds = 0; DemoStuff.meshname = nil"), "");
    ASSERT_TRUE(Start(rec, c.duration, true, 0, c.name));
    DemoPlaybackStep(kStart);
    EXPECT_EQ(g_camera_anchor != nullptr, c.ship);
    EXPECT_EQ(g_camera_mode == kCameraMount, c.ship);
    EXPECT_EQ(ShipCommands(), c.commands);
    lua_State* L = this->L();
    lua_getglobal(L, "speeds");
    EXPECT_EQ(lua_tonumber(L, -1), c.ship ? 1 : 0);
    lua_pop(L, 1);
    ASSERT_EQ(RunChunk(L, "mesh = DemoStuff.meshname or 'nil'"), "");
    lua_getglobal(L, "mesh");
    EXPECT_STREQ(lua_tostring(L, -1), c.ship ? "it's \"odd\"]]" : "nil");
    lua_pop(L, 1);
    StopDemoPlayback(true);
  }
  const uint32_t handedBack[8] = {0, 0, 0, 0, 0, 0, 7, 7};
  EXPECT_TRUE(std::equal(handedBack, handedBack + 8, CommandedShip::handedBack));
}

TEST_F(DemoPlayback, TheScriptsStartAndEndAPlaybackAndEveryStopLeavesTheSameState) {
  EventBuf state = StateAt(1, 2, 3);
  RecWriter rec = std::move(RecWriter().Header(kStart, 0).U32(1));
  rec.Object(2, 2, kPlainClass, state).U32(0);
  ASSERT_TRUE(rec.Save("s.rec"));
  ASSERT_EQ(VfsAddMemoryFile("entry.rec", rec.bytes.data(), rec.bytes.size()), 0);
  ASSERT_EQ(RunChunk(L(), "DemoStuff = {InitPlayback = function() inits = (inits or 0) + 1 end}"), "");

  g_warmup_frames = 0;
  ASSERT_EQ(RunChunk(L(), "Game.StartPlayback('entry.rec', 0, false, 0)"), "");
  ASSERT_EQ(g_demo_playing, 1);
  EXPECT_TRUE(InWorld(2, 2));
  EXPECT_EQ(RunChunk(L(), "assert(DemoStuff.sectorid == 200 and inits == 1)"), "");
  ASSERT_NE(g_background, nullptr);  // the scene's sector background
  EXPECT_EQ(PreviousLevelGfxSector(), 200);
  EXPECT_EQ(g_warmup_frames, 2);  // the benchmark's counters were reset
  const auto log = GetNamedLogText("demo_times.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Scene entry.rec load time: "), std::string::npos);
  Calls();

  // A new start stops the running one with "ENDDEMO"; EndPlayback(true) is quiet.
  g_camera_mode = kCameraMount;
  g_fixed_orientation_look = 1;
  g_world_frame = Matrix3{};
  const uint32_t scene = g_scene_number;
  ASSERT_EQ(RunChunk(L(), "Game.StartPlayback('s.rec', 1, true, 0)"), "");
  EXPECT_EQ(g_scene_number, scene + 1);  // the archive entry's scene ended
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ProcessEvent ENDDEMO", "ObjectAdd 2 2 5"}));
  EXPECT_EQ(g_demo_end_time, static_cast<int32_t>(kStart + 1000));
  ASSERT_EQ(RunChunk(L(), "Game.EndPlayback(true)"), "");
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_EQ(g_scene_number, scene + 1);  // a disk file is no scene

  EXPECT_EQ(g_demo_playing, 0);
  EXPECT_EQ(g_demo_file, nullptr);
  EXPECT_FALSE(InWorld(2, 2));
  EXPECT_EQ(g_camera_mode, kCameraCockpit);
  EXPECT_EQ(FocusTarget, static_cast<CmdTarget*>(&engine->m_input));
  EXPECT_EQ(engine->m_input.m_demoFlag, 1);
  EXPECT_EQ(engine->m_input.m_headFlySuspended, 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(g_world_frame.m[r][c], r == c ? 1.0f : 0.0f);
  }
  g_fixed_orientation_look = 0;
  VfsRemoveFile("entry.rec");
}

TEST_F(DemoPlayback, BrokenRecordingsEndCleanly) {
  EventBuf state = StateAt(1, 2, 3);
  RecWriter big = Empty();
  big.U32(1).U32(kStart).U32(3).U32(1).U32(1).U32(20000);
  big.bytes.resize(big.bytes.size() + 2600);
  RecWriter bigSnapshot = std::move(RecWriter().Header(kStart, 1).U32(1).U16(1).U16(1).U32(kPlainClass).U32(20000));
  bigSnapshot.bytes.resize(bigSnapshot.bytes.size() + 2600);
  RecWriter truncated = Empty();
  truncated.bytes.resize(7);
  RecWriter huge = std::move(RecWriter().Header(kStart, 1).U32(0xFFFFFFFF));
  RecWriter hugeLocal = std::move(RecWriter().Header(kStart, 1).U32(0).U32(0xFFFFFFFF));
  RecWriter shortState = Empty();
  shortState.Add(kStart, 3, 4, kPlainClass, state);
  shortState.bytes.resize(shortState.bytes.size() - 1);

  struct Case {
    const char* what;
    const RecWriter& rec;
    bool plays;
  };
  const Case cases[] = {
      {"bit length 20000 in a record", big, true},  {"bit length 20000 in the snapshot", bigSnapshot, false},
      {"truncated header", truncated, true},        {"remote count 0xFFFFFFFF", huge, false},
      {"local count 0xFFFFFFFF", hugeLocal, false}, {"state cut short", shortState, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Start(c.rec));
    EXPECT_EQ(g_demo_playing, c.plays ? 1 : 0);
    EXPECT_EQ(g_demo_file != nullptr, c.plays);
    if (c.plays) {
      EXPECT_NE(DemoPlaybackStep(kStart + 1), 0);
    }
    EXPECT_FALSE(InWorld(3, 4));
    if (g_demo_playing) StopDemoPlayback(true);
  }
  // No file: nothing plays, the step answers -1.
  EXPECT_TRUE(StartDemoPlayback("missing.rec", 0, true, 0, false));
  EXPECT_EQ(g_demo_playing, 0);
  EXPECT_EQ(DemoPlaybackStep(kStart), -1);
}

}  // namespace

namespace {

// Two recordings of "demos.qva" played as the benchmark's scenes, their
// frames sampled on the frozen clock stepped by the fixed step, then the
// I/O test (no media: it fails) ends the sequence.
// The render settings a scene is measured at hold while it plays; the
// player's own stay in "wgaf.cfg" meanwhile and come back when it ends, a
// second scene started over the first included, and what the player set
// while it played is kept.
TEST_F(DemoPlayback, AScenesRenderSettingsHoldWhileItPlaysAndThePlayersOwnComeBack) {
  struct Own {
    int32_t hiRez, effects, junk, glow, sceneIndex, distanceIndex, glowQuality;
  };
  const struct {
    const char* what;
    std::function<void()> set;
    Own own;
  } players[] = {
      {"the Highest preset", [] { ApplyHighestDetailPreset(); }, {6, 3, 3, 2, 19, 6, 1}},
      {"a hand-made set",
       [] {
         for (const auto& [name, value] :
              {std::pair{"rHiRezBK", "3"}, {"rDoEffects", "1"}, {"rDoSpaceJunk", "0"}, {"rglow", "0"}})
           SetCVar(g_session_cvars, name, value);
         // As the detail rows write them.
         g_scene_lod_index = 17;
         g_cvars.rSceneLODBias = SceneDetailBias(17);
         g_scene_lod_scale = 2.0f * 4.0f / 19.0f;
         g_distance_lod_index = 9;
         g_cvars.rDistanceLODBias = DistanceDetailBias(9);
         SetGlowQuality(0);
       },
       {3, 1, 0, 0, 17, 9, 0}},
  };
  const auto expectOwn = [](const Own& own, const std::string& when) {
    EXPECT_EQ(g_background_settings.rHiRezBK, own.hiRez) << when;
    EXPECT_EQ(g_fx_settings.rDoEffects, own.effects) << when;
    EXPECT_EQ(g_fx_settings.rDoSpaceJunk, own.junk) << when;
    EXPECT_EQ(g_fx_settings.rglow, own.glow) << when;
    EXPECT_EQ(g_scene_lod_index, own.sceneIndex) << when;
    EXPECT_FLOAT_EQ(g_cvars.rSceneLODBias, SceneDetailBias(own.sceneIndex)) << when;
    EXPECT_FLOAT_EQ(g_scene_lod_scale, static_cast<float>(19 - own.sceneIndex) * 4.0f / 19.0f) << when;
    EXPECT_EQ(g_distance_lod_index, own.distanceIndex) << when;
    EXPECT_FLOAT_EQ(g_cvars.rDistanceLODBias, DistanceDetailBias(own.distanceIndex)) << when;
    EXPECT_EQ(g_glow_quality, own.glowQuality) << when;
  };
  // "wgaf.cfg" as the save writes it.
  const auto saved = [] {
    FILE* file = std::fopen("saved.cfg", "wb");
    WriteCVars(file);
    std::fclose(file);
    const std::vector<uint8_t> bytes = ReadFile("saved.cfg");
    return std::string(bytes.begin(), bytes.end());
  };
  // The session's settings, as the game run registers them.
  struct Registered {
    Registered() {
      CreateCVarRegistries();
      RegisterCVars();
    }
    ~Registered() { DeleteCVarRegistries(); }
  } registered;
  ApplyMaxFrameRate(60);
  for (const auto& player : players) {
    SCOPED_TRACE(player.what);
    player.set();
    const std::string before = saved();
    expectOwn(player.own, "before");

    for (int scene = 0; scene < 2; ++scene) {
      ASSERT_TRUE(Start(Empty()));
      ASSERT_EQ(g_demo_playing, 1);
      EXPECT_EQ(g_fx_settings.rglow, 1);
      EXPECT_EQ(g_fx_settings.rDoEffects, 3);
      EXPECT_EQ(g_background_settings.rHiRezBK, 6);
      EXPECT_FLOAT_EQ(g_cvars.rDistanceLODBias, 2.05f);
      EXPECT_EQ(g_distance_lod_index, 0);
      EXPECT_EQ(g_glow_quality, 2);
      EXPECT_EQ(g_frame_limit_ms, 0);
      EXPECT_EQ(saved(), before) << "saved while scene " << scene << " plays";
    }
    StopDemoPlayback(false);
    expectOwn(player.own, "after");
    EXPECT_EQ(g_frame_limit_ms, 1000 / 60);
    EXPECT_EQ(saved(), before);

    // What the player sets while a scene plays is theirs; the rest comes back.
    ASSERT_TRUE(Start(Empty()));
    SetCVar(g_session_cvars, "rDoEffects", "2");
    EXPECT_NE(saved().find("set rDoEffects \"2\""), std::string::npos);
    StopDemoPlayback(true);
    Own changed = player.own;
    changed.effects = 2;
    expectOwn(changed, "changed while it played");
    SetCVar(g_session_cvars, "rDoEffects", std::to_string(player.own.effects).c_str());

    // The next start reads back what was saved.
    const std::string file = saved();
    SetCVar(g_session_cvars, "rglow", "7");
    SetCVar(g_session_cvars, "rHiRezBK", "0");
    SetCVar(g_session_cvars, "rSceneLODBias", "1e8");
    // Each "set" line as the set command takes it.
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
      const size_t name = 4, quote = line.find(" \"");
      ASSERT_EQ(line.rfind("set ", 0), 0u) << line;
      ASSERT_NE(quote, std::string::npos) << line;
      SetCVar(g_session_cvars, line.substr(name, quote - name).c_str(),
              line.substr(quote + 2, line.size() - quote - 3).c_str());
    }
    EXPECT_EQ(saved(), file);
    Own read = player.own;
    read.glowQuality = g_glow_quality;  // set from rglow by the session's start
    expectOwn(read, "read back");
  }
  ApplyMaxFrameRate(0);
}

TEST_F(DemoPlayback, TwoPlaybacksFromTheArchiveAreTheBenchmarksScenesAndOneSequence) {
  qva::ArchiveWriter writer;
  // A record past the duration keeps each playing until its duration ends it.
  EventBuf state = StateAt(1, 2, 3);
  RecWriter first = Empty(), second = Empty(3);
  first.Add(kStart + 20000, 3, 4, kPlainClass, state);
  second.Add(kStart + 20000, 3, 4, kPlainClass, state);
  ASSERT_TRUE(writer.Add("first.rec", std::string(first.bytes.begin(), first.bytes.end()), 0, true));
  ASSERT_TRUE(writer.Add("second.rec", std::string(second.bytes.begin(), second.bytes.end()), 0, false));
  ASSERT_TRUE(writer.Write("demos.qva"));
  ASSERT_EQ(OpenArchive("demos.qva"), 0);
  plat::FreezeClock(1000);
  ASSERT_EQ(RunChunk(L(), "Game.ResetBenchmark()"), "");
  const std::string dir = g_benchmark_dir;

  for (const char* scene : {"first.rec", "second.rec"}) {
    SCOPED_TRACE(scene);
    const std::string start = std::string("Game.StartPlayback('") + scene + "', 0.5, true, 0)";
    ASSERT_EQ(RunChunk(L(), start.c_str()), "");
    ASSERT_EQ(g_demo_playing, 1);
    EXPECT_EQ(g_tiled_benchmark, 1);
    EXPECT_EQ(g_tiled_benchmark_grid_size, 4);
    int frames = 0;
    for (int32_t t = 0; frames < 100; t += g_fixed_timestep, ++frames) {
      plat::StepClock(static_cast<uint32_t>(g_fixed_timestep));
      SampleBenchmarkFrame();
      if (DemoPlaybackStep(static_cast<int32_t>(kStart) + t) != 0) break;
    }
    StopDemoPlayback(false);
    EXPECT_EQ(g_tiled_benchmark, 0);
    EXPECT_GT(frames, 2);
  }
  for (const char* csv : {"/ft0001.csv", "/ft0002.csv"}) {
    const auto text = GetNamedLogText((dir + csv).c_str());
    ASSERT_TRUE(text.has_value()) << csv;
    EXPECT_NE(text->find(",16000,62.50,"), std::string::npos) << *text;
  }
  EXPECT_EQ(g_scene_number, 3u);
  ASSERT_EQ(RunChunk(L(), "Game.IOReadTest()"), "");
  const std::string log = GetNamedLogText(g_benchmark_times_log).value_or("");
  EXPECT_NE(log.find("1080p Res Scene KessaranMark Score: 6250\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1080p Res Average Sequence KessaranMark Score: 6250\n"), std::string::npos) << log;
  plat::ThawClock();
  CloseArchives();
  SetBenchmarkLogDirectory("./KessaranMark");
  ClearBenchmarkLogs();
  SetBenchmarkLogDirectory("");
}

}  // namespace
