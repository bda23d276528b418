// The engine's console commands and the global engine objects: what the
// start-up registers and makes, in its order, what the commands do, and the
// game's end that frees it all.
#include "client/engineobjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/base/cvars.h"
#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/gktrailline.h"
#include "gk/fx/particles.h"
#include "gk/gimage.h"
#include "gk/messagetable.h"
#include "gk/sound/soundcommands.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkfont.h"
#include "iup/komaps.h"
#include "iuplua5/radarblips.h"
#include "iuplua5/radarhud.h"
#include "objectengine/objectmanager.h"
#include "objectengine/parametertableloader.h"
#include "objects/addonmanager.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/object.h"
#include "objects/stringmaps.h"
#include "platform/files.h"
#include "tests/client/clienttest.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using clienttest::CapturedLog;

// Every command of the list, from its head.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  // A command is put in at the head of the list, so the names come newest first: the last one
  // registered is the first one here.
  for (BaseEvent* c = CommandList; c; c = c->next) names.emplace_back(c->name);
  return names;
}

// The commands, managers and lists under test are globals of the process, so this fixture ends the
// game on both sides of a test. That relies on ShutdownGame doing no harm when nothing has been
// registered yet or when the test has already called it.
class EngineObjects : public testing::Test {
 protected:
  // What an earlier test in the same process left behind is ended first, then the command list is
  // emptied, so that a test comparing the whole list sees only the commands it linked itself.
  EngineObjects() {
    ShutdownGame();
    DeleteCommandList();
  }
  // Registration also adds parameter table loaders ("addon" is one), which are dropped here by a
  // call of their own. The supervisor pointer is cleared because tests aim it at a Supervisor on
  // their own stack, and the next test must not find that address.
  ~EngineObjects() override {
    ShutdownGame();
    DestroyParameterTableLoaders();
    g_supervisor = nullptr;
  }
  // The quiet flag goes in by address, so a test that sets CommandQuietMode changes how the lines
  // it runs afterwards behave. One line may hold several commands separated by semicolons.
  void Run(const char* line) { ExecCommandLine(&CommandQuietMode, line); }
  // The visible flags of blip types 0 to 23.
  static std::string Visible() {
    std::string flags;
    // The character at index i belongs to type i, so a failed comparison shows which type differs.
    // The table exists only between RegisterConsoleCommands and ShutdownGame, so this must be
    // called between them.
    for (int32_t i = 0; i < g_radar_blip_types->count; ++i) flags += g_radar_blip_types->types[i].visible ? '1' : '0';
    return flags;
  }
};

TEST_F(EngineObjects, TheCommandsGoToTheHeadOfTheListInTheirOrderAndTheObjectsAreMadeInTheirs) {
  // Linked before the registration, so it must end up last. This shows that registering puts
  // commands in front of what is there and does not replace the list.
  LinkCommand(new AliasEvent("earlier"));
  RegisterConsoleCommands();

  // These stand in the order of registration, which is the reverse of the order in the list.
  const std::vector<std::string> registered = {"dump",
                                               "set",
                                               "query",
                                               "msg",
                                               "time",
                                               "radartoggle",
                                               "radarhide",
                                               "radarshow",
                                               "RadarNone",
                                               "RadarNextFront",
                                               "RadarPrevFront",
                                               "RadarNextFrontEnemy",
                                               "RadarPrevFrontEnemy",
                                               "RadarNextNearestEnemy",
                                               "RadarPrevNearestEnemy",
                                               "RadarNextNearestPowerup",
                                               "RadarPrevNearestPowerup",
                                               "RadarNext",
                                               "RadarPrev",
                                               "LocalRadarNext",
                                               "LocalRadarPrev",
                                               "sndshow",
                                               "sndrecordtoggle",
                                               "sndrecordstart",
                                               "sndrecordstop",
                                               "alias"};
  // Each of the 26 commands pushes the ones before it back: "alias", registered last, comes first,
  // "dump" comes 26th and "earlier" 27th.
  std::vector<std::string> expected(registered.rbegin(), registered.rend());
  expected.push_back("earlier");
  EXPECT_EQ(CommandNames(), expected);
  // The loop stops before the last entry, because that is the alias linked by the test and not a
  // registered command.
  for (BaseEvent* c = CommandList; c && c->next; c = c->next) EXPECT_EQ(c->kind, BaseEvent::kCommand) << c->name;

  EXPECT_NE(ParticleSphere(0), nullptr);
  EXPECT_NE(ParticleQuad(), nullptr);
  // The toolkit's maps are made after the dialog lists.
  EXPECT_NE(s_wndlookup, nullptr);
  EXPECT_NE(s_livehandles, nullptr);
  EXPECT_NE(s_animations, nullptr);
  EXPECT_NE(g_session_cvars, nullptr);
  EXPECT_NE(g_server_cvars, nullptr);
  EXPECT_NE(g_fxinfo, nullptr);
  EXPECT_NE(g_fxfactory, nullptr);
  EXPECT_EQ(CommandQuietMode, 0);
  ASSERT_NE(g_inventory_item_manager, nullptr);
  {
    // The item type creators come with the manager: a storage definition
    // makes a storage item.
    ParameterMap params;
    params.Set("Name", "crate");
    DefDescription head;
    head.name = "crate";
    head.className = "storage";
    const uint32_t type = g_inventory_item_manager->DefineItem(head, params, InventoryItemManager::kHashedId);
    InventoryItemHandle item = g_inventory_item_manager->CreateItem(type);
    // The cast gives null for an item of another class, so the assertion has to come before the
    // kind is read.
    auto* generic = dynamic_cast<GenericInventoryItem*>(item.Get());
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->kind, kItemStorage);
  }
  EXPECT_NE(g_object_string_maps, nullptr);
  EXPECT_NE(g_trail_line_registry, nullptr);
  EXPECT_NE(g_particle_field_batch, nullptr);
  EXPECT_NE(g_object_manager, nullptr);
  EXPECT_NE(g_addon_manager, nullptr);
  EXPECT_NE(FindParameterTableLoader("addon"), nullptr);
  ASSERT_NE(g_radar_blip_types, nullptr);
  EXPECT_EQ(g_radar_blip_types->count, 24);
  EXPECT_EQ(Visible(), std::string(24, '1'));
  // A new blip type has no arrays yet: its capacity is 0 and its vertices are null until something
  // fills them.
  EXPECT_EQ(g_radar_blip_types->types[5].capacity, 0);
  EXPECT_EQ(g_radar_blip_types->types[5].vertices, nullptr);
}

// An object that reports the model's showing and its own end.
class AnchorObject : public Object {
 public:
  // The list of events belongs to the test and must outlive the object, since the destructor still
  // writes to it.
  explicit AnchorObject(std::vector<std::string>* events) : m_events(events) {}
  ~AnchorObject() override { m_events->push_back("deleted"); }
  // The data pointer is noted only as set or null, so command 1 with a non-null pointer is
  // recorded as "Do 1 on".
  bool Do(int command, void* data) override {
    m_events->push_back("Do " + std::to_string(command) + (data ? " on" : " off"));
    return true;
  }

 private:
  std::vector<std::string>* m_events;
};

// The flag lives outside the cinematic because the object itself can no longer be asked once it
// has been deleted.
class EndingCinematic : public Cinematic {
 public:
  explicit EndingCinematic(bool* deleted) : m_deleted(deleted) {}
  ~EndingCinematic() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

TEST_F(EngineObjects, TheGamesEndFreesEverythingInItsOrderAndASecondEndDoesNothing) {
  RegisterConsoleCommands();
  std::vector<std::string> anchor;
  auto* object = new AnchorObject(&anchor);
  // The global is assigned directly, so the test takes the reference that the anchor stands for.
  // The game's end gives it back, and as it is the only one the object is then deleted.
  object->AddRef();
  g_camera_anchor = object;
  bool cinematicDeleted = false;
  g_current_cinematic = new EndingCinematic(&cinematicDeleted);
  // Both flags are set to the opposite of what the end should leave (1 for the first, 0 for the
  // second), so a missing reset shows.
  g_space_junk_visible = 0;
  g_station_menu_audio = 1;
  // Arrays the HUD would have filled.
  g_radar_blip_types->types[3].vertices = new float[6];
  // The expectations below only see that the table of types is gone. If these arrays were not
  // freed with it, a leak check would be what notices.
  g_radar_blip_types->types[3].colours = new float[8];
  // A dialog still listed: the lists are emptied.
  GDialog dialog(nullptr, nullptr);
  // The dialog is on the stack, so the game's end may take it off the lists but must not delete
  // it.
  AddDialog(&dialog, 1);
  AddOverlayWindow(&dialog);
  // A font in the cache, marked by a size record of its own.
  FontSizeRecord marker;
  marker.lineHeight = 77;
  // The line height of 77 is the mark: if a record with it is still there after the end, the old
  // cached font was handed out again.
  GetFont("marked")->m_sizeRecords.push_back(marker);
  // A trail still fading: deleted with the registry (the leak check sees it
  // otherwise).
  auto* trail = new GKTrailLine(nullptr, 4, 1, 1, 1, 0, 1);
  g_trail_line_registry->m_lines[trail] = nullptr;

  ShutdownGame();

  EXPECT_TRUE(DialogList.empty());
  EXPECT_TRUE(OverlayList.empty());
  // The order matters: the anchor is told first, while it is still alive, and deleted after that.
  EXPECT_EQ(anchor, (std::vector<std::string>{"Do 1 on", "deleted"}));
  EXPECT_EQ(g_camera_anchor, nullptr);
  EXPECT_TRUE(cinematicDeleted);
  EXPECT_EQ(g_current_cinematic, nullptr);
  EXPECT_EQ(g_space_junk_visible, 1);
  EXPECT_EQ(g_station_menu_audio, 0);
  EXPECT_EQ(s_wndlookup, nullptr);
  EXPECT_EQ(s_livehandles, nullptr);
  EXPECT_EQ(s_animations, nullptr);
  EXPECT_EQ(ParticleSphere(0), nullptr);
  // The font cache starts afresh.
  for (const FontSizeRecord& record : GetFont("marked")->m_sizeRecords) EXPECT_NE(record.lineHeight, 77);
  EXPECT_EQ(CommandList, nullptr);
  EXPECT_EQ(g_radar_blip_types, nullptr);
  EXPECT_EQ(g_addon_manager, nullptr);
  EXPECT_EQ(g_object_manager, nullptr);
  EXPECT_EQ(g_particle_field_batch, nullptr);
  EXPECT_EQ(g_trail_line_registry, nullptr);
  EXPECT_EQ(g_object_string_maps, nullptr);
  EXPECT_EQ(g_inventory_item_manager, nullptr);
  EXPECT_EQ(g_fxfactory, nullptr);
  EXPECT_EQ(g_fxinfo, nullptr);
  EXPECT_EQ(g_session_cvars, nullptr);
  EXPECT_EQ(g_server_cvars, nullptr);

  // By now the globals are null and the lists empty, so this call has to cope with finding
  // nothing. The fixture's destructor makes the same call once more.
  ShutdownGame();
  EXPECT_EQ(CommandList, nullptr);
}

TEST_F(EngineObjects, RadarCommandsSwitchBlipTypesOneTo23) {
  RegisterConsoleCommands();
  struct Case {
    const char* line;
    const char* visible;  // types 0 to 23 after the line, from all visible
  };
  const Case cases[] = {
      {"radartoggle 0 24 5", "111110111111111111111111"},    {"radartoggle 3 3", "111111111111111111111111"},
      {"radarhide 1 23 -1 x 2", "100111111111111111111110"}, {"radarhide 0", "111111111111111111111111"},
      {"radarshow 7", "111111111111111111111111"},           {"radartoggle 9; radarshow 9", "111111111111111111111111"},
      {"radartoggle", "111111111111111111111111"},
  };
  for (const Case& c : cases) {
    // Each case starts from everything visible, so no result depends on the line before it.
    for (int32_t i = 0; i < 24; ++i) g_radar_blip_types->types[i].visible = 1;
    Run(c.line);
    EXPECT_EQ(Visible(), c.visible) << c.line;
  }
}

TEST_F(EngineObjects, TargetingAndSoundCommandsReachTheirOwners) {
  RegisterConsoleCommands();
  {
    // Without a world the targeting commands find nothing: the target is
    // cleared.
    RadarHUD hud;
    for (const char* command : {"RadarNextFront", "LocalRadarPrev", "RadarNone"}) {
      hud.SetTarget(MakeObjectKey(0, 7));  // no object and no owner: accepted
      // Checked first, because otherwise a target that was never taken would make the 0 below look
      // like the command's work.
      ASSERT_EQ(hud.m_target, MakeObjectKey(0, 7));
      Run(command);
      EXPECT_EQ(hud.m_target, 0u) << command;
    }
  }
  // Recordings land in the working folder.
  kestest::TempDir folder;
  // Kept so that it can be put back before the temporary folder is removed; Windows refuses to
  // remove a directory that is a process's current one.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // Without a render supervisor the sound commands do nothing.
  Run("sndshow; sndrecordtoggle");
  EXPECT_EQ(SoundOverlay(), nullptr);
  EXPECT_FALSE(std::filesystem::exists("soundout"));
  Supervisor supervisor;
  g_supervisor = &supervisor;
  // The toggle starts a recording, the start right after it opens no further one, the stop ends
  // it, and the last start finds "soundout" taken and goes on to "soundout.01.wav".
  Run("sndshow; sndrecordtoggle; sndrecordstart; sndrecordstop; sndrecordstart");
  EXPECT_NE(SoundOverlay(), nullptr);
  // 44 bytes are a plain WAV header with no samples after it: nothing was played while recording.
  EXPECT_EQ(std::filesystem::file_size("soundout"), 44u);
  EXPECT_EQ(SoundRecordingName(), "soundout.01.wav");
  // The same two commands now undo their work: the overlay goes away and the running recording is
  // closed, after which its size can be read.
  Run("sndshow; sndrecordtoggle");
  EXPECT_EQ(SoundOverlay(), nullptr);
  EXPECT_EQ(std::filesystem::file_size("soundout.01.wav"), 44u);
  g_supervisor = nullptr;
  std::filesystem::current_path(was);
}

// Adds the message texts, the registered variables and a captured log, for tests that compare
// exactly what a command prints.
class ConsoleCommands : public EngineObjects {
 protected:
  // The set command writes into these global structures ("rglow" lands in g_fx_settings.rglow), so
  // they return to their defaults here and again in the destructor. Otherwise a value set by one
  // test would show up in the next.
  ConsoleCommands() {
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    RegisterConsoleCommands();
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    RegisterCVars();
  }
  ~ConsoleCommands() override {
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    InstallMessageTable(nullptr, 0);
  }
  // As a member it is made before the constructor's body runs, so lines logged during registration
  // would be captured too. The exact comparisons in the tests therefore also need the registration
  // to log nothing.
  CapturedLog log;
};

TEST_F(ConsoleCommands, SetShowsAndSetsCvarsAndReportsWhatIsWrong) {
  Run("set rHUDfadeout");
  Run("set hailmsg");
  Run("set rglow 3");
  Run("set nosuch 1");
  Run("set nosuch");
  Run("set");
  Run("set a b c");
  EXPECT_EQ(g_fx_settings.rglow, 3);
  // Seven lines were run and six logged: setting a variable that exists says nothing. Numbers are
  // printed with six decimals and strings in quotes, and both none and three arguments bring up
  // the usage.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"rHUDfadeout = 4.000000", "hailmsg = 'Hail'",
                                      "Error: variable 'nosuch' not found.", "Error: variable 'nosuch' not found.",
                                      "Usage: set <varname> [<value>]", "Usage: set <varname> [<value>]"}));
}

TEST_F(ConsoleCommands, QuietSetOnlySets) {
  CommandQuietMode = 1;
  Run("set rglow 2; set nosuch 1; set rglow; set");
  // The flag is global and is put back by hand; only the value set in the first command may
  // remain, while the errors, the display and the usage were all kept silent.
  CommandQuietMode = 0;
  EXPECT_EQ(g_fx_settings.rglow, 2);
  EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(ConsoleCommands, QueryMsgAndTime) {
  kestest::RecordingGKGL driver;
  driver.SetDescription("Recorder 1.0");
  // The answer is filed under the text of the call, so a query for another name, such as NOANSWER
  // below, has none prepared.
  driver.Answer("Query(\"GL_VERSION\")", std::string("4.5"));
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;

  Run("query snd");
  Run("query video");
  Run("query sound");
  Run("query video GL_VERSION");
  Run("query video NOANSWER");
  Run("query snd x");
  Run("query");
  Run("msg someone");
  Run("msg someone hello");
  Run("msg");
  // Ten lines give six entries. "query sound" is not a known subject and gets the hint "video or
  // snd". The unanswered name, "query snd x", the bare "query" and the complete msg log nothing
  // here.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"If you hear sound, you have sound.", "Recorder 1.0", "video or snd", "4.5",
                                      "Usage: msg <username> <message>", "Usage: msg <username> <message>"}));

  log.lines.clear();
  Run("time");
  ASSERT_EQ(log.lines.size(), 1u);
  const std::string& line = log.lines[0];
  // "GMT is: " and the 24-character date with its newline.
  ASSERT_EQ(line.size(), 8u + 24u + 1u) << line;
  EXPECT_EQ(line.substr(0, 8), "GMT is: ");
  // The date has the layout of C's asctime, "Www Mmm dd hh:mm:ss yyyy": index 3 is the space after
  // the weekday and index 13 the colon after the hour. The size was asserted first, so these
  // positions exist.
  EXPECT_EQ(line[8 + 3], ' ');
  EXPECT_EQ(line[8 + 13], ':');
  EXPECT_EQ(line.back(), '\n');
}

TEST_F(ConsoleCommands, DumpWritesTheNextFreeNumberOrTheNamedFile) {
  kestest::TempDir dir;
  // The command writes to relative names, so the test moves into the folder. Being declared after
  // it, this object moves back out before the folder is removed.
  kestest::ScopedChdir in(dir.path());
  kestest::RecordingGKGL driver;
  driver.SetMode(0, "test");
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  // Only the names matter here, not the contents: with 0000 and 0001 taken, the next shot must be
  // 0002.
  dir.write("dump0000.png", "x");
  dir.write("dump0001.png", "x");

  Run("dump");
  Run("dump shot.png");
  Run("dump a b");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"screen dumped to dump0002.png.", "screen dumped to shot.png.",
                                                 "Usage: dump [filename]"}));
  for (const char* name : {"dump0002.png", "shot.png"}) {
    GImage back;
    ASSERT_EQ(back.loadfile(dir.file(name).c_str()), 0) << name;
    EXPECT_EQ(back.width, driver.m_width) << name;
    EXPECT_EQ(back.height, driver.m_height) << name;
  }
  // Two shots, two locks, each released. The line with too many arguments was turned down before
  // the frame was touched.
  EXPECT_EQ(driver.Count("LockFrame"), 2u);
  EXPECT_EQ(driver.Count("UnlockFrame"), 2u);

  // A frame the driver will not lock writes nothing, with either form.
  log.lines.clear();
  driver.Answer("LockFrame", static_cast<void*>(nullptr));
  Run("dump");
  Run("dump other.png");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Error: Unable to save screenshot.", "Error: Unable to save screenshot."}));
  for (const char* name : {"dump0003.png", "other.png"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
  // Still two: a lock that failed must not be followed by an unlock.
  EXPECT_EQ(driver.Count("UnlockFrame"), 2u);

  // Without a driver there is no frame either.
  log.lines.clear();
  g_supervisor = nullptr;
  Run("dump");
  EXPECT_EQ(log.lines, std::vector<std::string>{"Error: Unable to save screenshot."});
}

// A shot on a disk that takes no more: the picture that stood at a name
// the player gave stays whole (no cut one takes its place, though the file's
// last bytes fail only when it is closed), a numbered shot leaves no file,
// and each failure is said once.
TEST_F(ConsoleCommands, OnAFullDiskAShotKeepsThePictureAtItsNameAndSaysSo) {
  kestest::TempDir dir;
  kestest::ScopedChdir in(dir.path());
  kestest::RecordingGKGL driver;
  driver.SetMode(0, "test");
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  const std::string earlier = "an earlier picture, whole";
  dir.write("shot.png", earlier);
  {
    // Less than a PNG's signature and header.
    kestest::FileSizeLimit limit(32);
    // A PNG's signature takes 8 bytes and its header chunk 25, 33 together, so a limit of 32 stops
    // the file before even the header is complete.
    Run("dump shot.png");
    Run("dump");
  }
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Error: Unable to save screenshot.", "Error: Unable to save screenshot."}));
  // A file that can't be read becomes an empty string and fails the comparison, just as a
  // shortened one would.
  EXPECT_EQ(plat::ReadWholeFile(dir.file("shot.png")).value_or(""), earlier);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  // The whole folder is compared, so neither a numbered shot nor a temporary file under some other
  // name can be left unnoticed.
  EXPECT_EQ(left, std::vector<std::string>{"shot.png"});
  g_supervisor = nullptr;
}

}  // namespace
