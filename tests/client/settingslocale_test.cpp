// The program's own numbers in the settings it saves and reads back stay in
// one form whatever locale a script sets for the process: a script's
// os.setlocale with a decimal comma, the save at the session's end, and the
// next start's read (with the script's locale set again before the read,
// or not). So do its names: key and command names bound under a locale that
// keeps "I" and "i" apart, and the files a script names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/session/sessioncvartable.h"
#include "platform/files.h"
#include "tests/client/sessionsettingsfixture.h"
#include "tests/support/commalocale.h"

namespace {

using sessiontest::RunChunk;
using testing::HasSubstr;

std::string SettingsFileText(const std::string& path) { return plat::ReadWholeFile(path).value_or(""); }

// The "set" lines of a saved "wgaf.cfg".
std::vector<std::string> SetLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("set ", 0) == 0) lines.push_back(line);
  return lines;
}

class SettingsLocale : public sessiontest::SessionWithSettings {
 protected:
  kestest::ProcessLocale restore;
};

TEST_F(SettingsLocale, AScriptsDecimalCommaLeavesEverySavedNumberWhole) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  const std::string setLocale = "os.setlocale('" + comma + "')\n";
  dir.write("ko/ko.lua", setLocale + "mine = string.format('%.2f', 3.75)\n");
  ASSERT_EQ(engine->Init(), 1);
  // What the script formats for itself follows the locale it set.
  EXPECT_EQ(RunChunk(L(), "assert(mine == '3,75', mine)"), "");

  // The player's settings, changed while the locale is set: by the console,
  // by a script with a number, and as the program holds them.
  ExecCommandLine(nullptr, "set snd_vel 1234.5");
  EXPECT_EQ(RunChunk(L(), "assert(Game.SetCVar('rHUDfadeout', 2.75))"), "");
  g_cvars.fov = 80.25f;
  const SessionCVarValues player = g_cvars;
  EXPECT_EQ(player.snd_vel, 1234.5f);
  EXPECT_EQ(player.rHUDfadeout, 2.75f);
  EXPECT_EQ(player.update_k, -3.5f);
  engine.reset();  // saves "wgaf.cfg"
  const std::string saved = SettingsFileText(dir.file("wgaf.cfg"));
  for (const std::string& line : SetLines(saved)) EXPECT_EQ(line.find(','), std::string::npos) << line;
  for (const char* line : {"set update_k \"-3.500000\"", "set snd_vel \"1234.500000\"", "set fov \"80.250000\"",
                           "set rHUDfadeout \"2.750000\"", "set rStationMenuAlpha \"0.700000\""})
    EXPECT_THAT(saved, HasSubstr(line));

  // The next start reads them whole, whether its script sets the locale
  // before the read or the process stays in the "C" locale, and saves the
  // same settings again.
  for (const bool scriptLocale : {true, false}) {
    SCOPED_TRACE(scriptLocale ? "the script's locale set before the read" : "the C locale");
    ASSERT_TRUE(restore.Set("C"));
    dir.write("ko/ko.lua", scriptLocale ? setLocale : "");
    dir.write("wgaf.cfg", saved);
    ResetSettings();
    Restart();
    ASSERT_EQ(engine->Init(), 1);
    EXPECT_EQ(g_cvars.update_k, player.update_k);
    EXPECT_EQ(g_cvars.snd_vel, player.snd_vel);
    EXPECT_EQ(g_cvars.fov, player.fov);
    EXPECT_EQ(g_cvars.rHUDfadeout, player.rHUDfadeout);
    EXPECT_EQ(g_cvars.rStationMenuAlpha, player.rStationMenuAlpha);
    engine.reset();
    EXPECT_EQ(SetLines(SettingsFileText(dir.file("wgaf.cfg"))), SetLines(saved));
  }
}

// A script sets the Turkish locale for itself; the player's binds of keys
// whose names hold an "I" or an "i" in another case than the table's are
// made and saved, and the script finds its files by names in any case.
TEST_F(SettingsLocale, AScriptsTurkishLocaleLeavesThePlayersBindsAndTheFilesNamesAlone) {
  const std::string& turkish = kestest::TurkishLocaleName();
  if (turkish.empty()) GTEST_SKIP() << kestest::kNoTurkishLocale;
  dir.write("ko/flight.lua", "flight = 1\n");
  dir.write("ko/ko.lua",
            "os.setlocale('" + turkish + "')\nmine = string.upper('i')\nflight = gksys.ReadFile('KO/FLIGHT.LUA')\n");
  // A session whose input manager has made its actions and commands.
  Restart();
  ASSERT_EQ(engine->Init(), 1);
  // What the script makes of its own text follows the locale it set.
  EXPECT_EQ(RunChunk(L(), "assert(mine == 'i', mine)"), "");
  EXPECT_EQ(RunChunk(L(), "assert(flight == 'flight = 1\\n', tostring(flight))"), "");
  EXPECT_EQ(RunChunk(L(), "assert(gksys.IsExist('Ko/Flight.Lua'))"), "");

  struct Bind {
    const char* line;   // as the player types it
    const char* saved;  // the line in "wgaf.cfg"
  };
  const Bind binds[] = {
      {"bind SHIFT +Turbo", "bind Shift +Turbo\n"},
      {"bind insert +Brakes", "bind Insert +Brakes\n"},
      {"bind RIGHTARROW +Shoot2", "bind RightArrow +Shoot2\n"},
      {"bind PAGEDOWN +TurnLeft", "bind PageDown +TurnLeft\n"},
      {"bind thumbright +turnup", "bind ThumbRight +TurnUp\n"},
  };
  for (const Bind& bind : binds) ExecCommandLine(nullptr, bind.line);
  engine.reset();  // saves "wgaf.cfg"
  const std::string saved = SettingsFileText(dir.file("wgaf.cfg"));
  for (const Bind& bind : binds) EXPECT_THAT(saved, HasSubstr(bind.saved)) << bind.line;
}

}  // namespace
