/*
 * Pins down how the reader and writer behind TheIniFuncs treat INI text, down to the exact bytes a
 * write leaves on disk. Each test works in a TempDir of its own and reaches the code through
 * Ini(), with Get as the shortcut for string lookups. The read tests write a small file and
 * compare what a lookup returns. The write tests also fetch the raw file with plat::ReadWholeFile,
 * so a mistake shared by the INI reader and writer cannot hide. Several tests run their calls in a
 * fixed order on one file, each step building on the text the last one left.
 */
#include "gk/inifile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "gk/vfs.h"
#include "platform/files.h"
#include "tests/support/capturedlog.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"

namespace {

GKIniFuncsIF* Ini() { return TheIniFuncs(); }

// Drops the length GetString returns and hands back the text. A result of DEF means "not found" in
// these tests, so a test value must not itself be DEF, or a hit and a miss would look alike.
std::string Get(const std::string& file, const char* section, const char* key, const char* def = "DEF") {
  char buf[1024];
  Ini()->GetString(section, key, def, buf, sizeof buf, file.c_str());
  return buf;
}

// One file text and one lookup in it. The pointers are borrowed, so the long strings used by the
// last row must outlive the table.
struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;
};

// Names match by case, and the first of two equal keys wins, even when it has no = and so yields
// the default. An empty value also yields the default. Leading = signs are skipped: ==key=a=b is
// key with the value a=b. Spaces before a key and around a value are trimmed, inner ones stay, and
// a leading tab hides a header or key.
TEST(IniRead, LineSectionAndKeyRules) {
  const std::string long250(250, 's');
  // The header holds 250 characters and the section asked for has the same 250 plus "tail". They
  // can match only if the comparison stops within the first 250.
  const std::string longHeader = "[" + long250 + "]\nk=cut\n";
  const std::string longSection = long250 + "tail";
  const ReadCase cases[] = {
      {"[sec]\n  key = value\n", "sec", "key", "value"},
      {"[ sec ]\nkey=v\n", "sec", "key", "DEF"},
      {"[sec]\nkey=\n", "sec", "key", "DEF"},
      {"[sec]\nkey =   \n", "sec", "key", "DEF"},
      {"[sec]\nkey\nkey=late\n", "sec", "key", "DEF"},
      {"[Sec]\nkey=v\n", "sec", "key", "DEF"},
      {"[sec]\nKEY=v\n", "sec", "key", "DEF"},
      {"key=top\n[sec]\nother=1\n", "sec", "key", "DEF"},
      {"[sec]\nkey=a\nkey=b\n", "sec", "key", "a"},
      {"[sec]\n[other]\nkey=v\n", "sec", "key", "DEF"},
      {"[sec]\r\nkey=v\r\n", "sec", "key", "v"},
      {"[sec]\n==key=a=b\n", "sec", "key", "a=b"},
      {"[sec]\n\n===\n   \nkey=v\n", "sec", "key", "v"},
      {"[sec]\nkey   =   v  x  \n", "sec", "key", "v  x"},
      {"\t[sec]\nkey=v\n", "sec", "key", "DEF"},
      {"[sec]\n\tkey=v\n", "sec", "key", "DEF"},
      {"[sec]\nkey=v", "sec", "key", "v"},
      {"[a]\nkey=1\n[sec]\nkey=2\n", "sec", "key", "2"},
      {longHeader.c_str(), longSection.c_str(), "k", "cut"},
  };
  kestest::TempDir dir;
  for (const ReadCase& c : cases) {
    // Every row overwrites the same r.ini, so a reader that kept an earlier row's text would fail
    // on the next.
    std::string file = dir.write("r.ini", c.text);
    EXPECT_EQ(Get(file, c.section, c.key), c.expected) << "file: " << c.text;
  }
  EXPECT_EQ(Get(dir.file("missing.ini"), "sec", "key"), "DEF");
}

TEST(IniRead, CopyLimitsAndNullArguments) {
  kestest::TempDir dir;
  std::string file = dir.write("c.ini", "[s]\nk=abcdef\n");
  char buf[8];
  // A size of 4 leaves room for three characters and the terminator. The result is the count
  // copied, 3, not the value's full length of 6.
  EXPECT_EQ(Ini()->GetString("s", "k", "d", buf, 4, file.c_str()), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(Ini()->GetString("s", "none", "xy", buf, sizeof buf, file.c_str()), 2);
  EXPECT_STREQ(buf, "xy");
  // The filler shows that the refused calls below leave the buffer untouched: a size of 0 or a
  // null argument returns 0 without even writing an empty string.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(Ini()->GetString("s", "k", "d", buf, 0, file.c_str()), 0);
  EXPECT_EQ(Ini()->GetString(nullptr, "k", "d", buf, sizeof buf, file.c_str()), 0);
  EXPECT_EQ(Ini()->GetString("s", "k", nullptr, buf, sizeof buf, file.c_str()), 0);
  EXPECT_EQ(Ini()->GetString("s", "k", "d", buf, sizeof buf, nullptr), 0);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(Ini()->GetString("s", "k", "d", nullptr, sizeof buf, file.c_str()), 0);
}

// The default serves only a missing key. A value without leading digits, such as abc, gives 0
// although the default is 9, and 99999999999 stops at INT_MAX.
TEST(IniRead, IntegersAreLeadingDecimalsClampedTo32Bits) {
  kestest::TempDir dir;
  std::string file = dir.write("i.ini", "[s]\na=12abc\nb=abc\nc=-7\nd=99999999999\ne= 42\n");
  const struct {
    const char* key;
    int def;
    int expected;
  } cases[] = {{"a", 0, 12}, {"b", 9, 0}, {"c", 0, -7}, {"d", 0, INT_MAX}, {"e", 0, 42}, {"missing", -5, -5}};
  for (const auto& c : cases) EXPECT_EQ(Ini()->GetInt("s", c.key, c.def, file.c_str()), c.expected) << c.key;
}

TEST(IniRead, AnArchiveLayerFileWinsOverTheDisk) {
  kestest::TempDir dir;
  std::string file = dir.write("layered.ini", "[s]\nk=disk\n");
  const char mem[] = "[s]\nk=memory\n";
  VfsAddMemoryFile(file.c_str(), mem, sizeof mem - 1);
  EXPECT_EQ(Get(file, "s", "k"), "memory");
  // Taking the memory file away uncovers the disk file under the same name, which the layer had
  // hidden but not changed.
  VfsRemoveFile(file.c_str());
  EXPECT_EQ(Get(file, "s", "k"), "disk");
}

struct WriteCase {
  const char* before;  // null: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

// Lines in sections with the written name are normalised: "z  =  3" becomes "z=  3" and "bare"
// becomes "bare=". Elsewhere only leading blanks go, so "  y = 2" becomes "y = 2". With two [a]
// sections the value changes in the first alone, yet the second is still normalised.
TEST(IniWrite, RewritesTheWholeFile) {
  const std::string x798(798, 'x');
  const std::string longLine = "[a]\nk=" + x798 + "\n";
  // A line is taken in pieces of at most 766 characters. Here k= and 798 x's make 800, so the
  // first piece keeps 764 x's and the other 34 become a line of their own, which gains an = as a
  // bare key in the written section. The y's below split the same way, 766 and 34, but gain no =
  // because [b] is not the section written.
  const std::string longAfter = "[a]\nk=" + std::string(764, 'x') + "\n" + std::string(34, 'x') + "=\nother=1\n";
  const std::string otherLong = "[b]\n" + std::string(800, 'y') + "\n";
  const std::string otherAfter = "[b]\n" + std::string(766, 'y') + "\n" + std::string(34, 'y') + "\n\n[a]\nk=v\n";
  const WriteCase cases[] = {
      {nullptr, "sec", "key", "v", "[sec]\nkey=v\n"},
      {"[sec]\nkey=old\n", "sec", "key", "v", "[sec]\nkey=v\n"},
      {"[sec]\nkey=old\n", "sec", "key", "", "[sec]\nkey=\n"},
      {"[a]\nx=1\n[b]\ny=2\n", "a", "k", "v", "[a]\nx=1\nk=v\n\n[b]\ny=2\n"},
      {"[a]\nx=1\n", "c", "k", "v", "[a]\nx=1\n\n[c]\nk=v\n"},
      {"[a]\nx=1\n", "a", "k", "v", "[a]\nx=1\nk=v\n"},
      {"\n  [a]\n\n  x  =  1\n z  =  3\nbare\n\n[b]\n  y = 2\n", "a", "x", "9",
       "[a]\nx=9\nz=  3\nbare=\n\n[b]\ny = 2\n"},
      {"[a]\nk=1\n[b]\n[a]\nk=2\nn\n", "a", "k", "v", "[a]\nk=v\n\n[b]\n\n[a]\nk=2\nn=\n"},
      {"top\n[a]\n", "a", "k", "v", "top\n\n[a]\nk=v\n"},
      {"[a]\r\nk=1\r\n", "a", "k", "2", "[a]\nk=2\n"},
      {"[a]\n==k=1\n", "a", "k", "a=b", "[a]\nk=a=b\n"},
      {longLine.c_str(), "a", "other", "1", longAfter},
      {otherLong.c_str(), "a", "k", "v", otherAfter},
  };
  kestest::TempDir dir;
  for (const WriteCase& c : cases) {
    std::string file = dir.file("w.ini");
    // Clears the previous row's result, so that a row with a null before really starts without a
    // file.
    std::filesystem::remove(file);
    if (c.before) dir.write("w.ini", c.before);
    EXPECT_EQ(Ini()->WriteString(c.section, c.key, c.value, file.c_str()), 1) << c.after;
    EXPECT_EQ(plat::ReadWholeFile(file).value_or("?"), c.after) << "before: " << (c.before ? c.before : "(none)");
  }
}

TEST(IniWrite, IntegersAndRoundTrip) {
  kestest::TempDir dir;
  std::string file = dir.file("rt.ini");
  // New keys go to the end of their section and new sections to the end of the file, so the order
  // of these calls fixes the text compared below.
  EXPECT_EQ(Ini()->WriteInt("Kessaran", "width", -1280, file.c_str()), 1);
  EXPECT_EQ(Ini()->WriteString("Kessaran", "skin", "dark blue", file.c_str()), 1);
  EXPECT_EQ(Ini()->WriteString("Mouse", "invert", "1", file.c_str()), 1);
  EXPECT_EQ(Ini()->GetInt("Kessaran", "width", 0, file.c_str()), -1280);
  EXPECT_EQ(Get(file, "Kessaran", "skin"), "dark blue");
  EXPECT_EQ(plat::ReadWholeFile(file).value_or(""), "[Kessaran]\nwidth=-1280\nskin=dark blue\n\n[Mouse]\ninvert=1\n");
  EXPECT_EQ(Ini()->WriteString(nullptr, "k", "v", file.c_str()), 0);
  EXPECT_EQ(Ini()->WriteString("s", nullptr, "v", file.c_str()), 0);
  EXPECT_EQ(Ini()->WriteString("s", "k", nullptr, file.c_str()), 0);
  EXPECT_EQ(Ini()->WriteString("s", "k", "v", nullptr), 0);
}

// A write is refused, with the file left byte for byte as it was, whenever
// it would not read back as written: a line break would start lines of its
// own (a forged section), and some keys and lines would read differently.
TEST(IniWrite, WritesThatWouldNotReadBackAreRefused) {
  kestest::TempDir dir;
  const std::string before = "[Kessaran]\nname=pilot\n";
  const std::string file = dir.write("config.ini", before);
  // 764 characters would fit after a one-letter key, but name= takes 5, making a line of 769
  // against the limit of 766. The accepted write after the loop uses 761, exactly 766 in all.
  const std::string longValue(766 - 2, 'v');
  // The key "[x" with the value "]" would give the line [x=], which reads as a header, and a=b
  // would read back as the key a.
  const struct {
    const char *section, *key, *value;
  } cases[] = {
      {"Kessaran", "name", "v\n[Security]\npw=evil"},
      {"Kessaran", "name", "v\r[Security]"},
      {"Kessaran", "na\nme", "v"},
      {"Kessaran\n[Security]", "pw", "evil"},
      {"Kessaran", "a=b", "v"},
      {"Kessaran", " name", "v"},
      {"Kessaran", "name ", "v"},
      {"Kessaran", "=name", "v"},
      {"Kessaran", "", "v"},
      {"Kessaran", "[x", "]"},
      {"Kessaran", "name", longValue.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key + " / " + c.value);
    kestest::CapturedLog log;
    EXPECT_EQ(Ini()->WriteString(c.section, c.key, c.value, file.c_str()), 0);
    EXPECT_EQ(plat::ReadWholeFile(file).value_or(""), before);
    EXPECT_NE(log.text.find("Cannot write to " + file + ": "), std::string::npos) << log.text;
    // The log must name the file but not repeat the rejected text, which may be a password.
    EXPECT_EQ(log.text.find("evil"), std::string::npos);
    // The same refused write must not create a file that was not there before.
    EXPECT_EQ(Ini()->WriteString(c.section, c.key, c.value, dir.file("fresh.ini").c_str()), 0);
    EXPECT_FALSE(plat::FileExists(dir.file("fresh.ini")));
  }
  // The longest line that fits is written.
  EXPECT_EQ(Ini()->WriteString("Kessaran", "name", std::string(766 - 5, 'v').c_str(), file.c_str()), 1);
  EXPECT_EQ(Get(file, "Kessaran", "name"), std::string(766 - 5, 'v'));
}

// Lines that the rewrite once changed the meaning of: one normalised into a
// header, a carriage return inside a header or a key (dropped when read, kept
// when rewritten), a zero byte in mid-line (which ends a line read, so the
// rest is a line of its own), keys with leading blanks or no name at all.
TEST(IniWrite, EveryOtherKeyReadsTheSameAfterARewrite) {
  kestest::TempDir dir;
  const std::string traps = kestest::TestData("repro/ini-rewrite-traps.ini");
  ASSERT_FALSE(traps.empty());
  const std::string file = dir.write("traps.ini", traps);
  std::map<std::pair<std::string, std::string>, std::string> expected = {
      {{"a", " [x"}, "]"}, {{"a", "k1"}, "one"}, {{"a", " x"}, "2"}, {{"a", ""}, "emptykey"},
      {{"a", "z"}, "DEF"}, {{"fake", "w"}, "3"}, {{"b", "y"}, "4"},  {{"b", "q"}, "DEF"},
  };
  // Checks the starting state first, so that a mismatch after a write can be blamed on that write.
  // DEF marks keys that cannot be found.
  for (const auto& [where, value] : expected) EXPECT_EQ(Get(file, where.first.c_str(), where.second.c_str()), value);
  const struct {
    const char *section, *key, *value;
  } writes[] = {
      {"a", "new", "n"}, {"a", "k1", "uno"}, {"b", "y", "40"}, {"fake", "w", "30"}, {"c", "k", "v"}, {"a", "z", "zed"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(std::string(w.section) + " / " + w.key);
    ASSERT_EQ(Ini()->WriteString(w.section, w.key, w.value, file.c_str()), 1);
    // The expectations build up: after each write all earlier ones are checked again along with
    // the untouched keys. That is why a failed write ends the test.
    expected[{w.section, w.key}] = w.value;
    for (const auto& [where, value] : expected)
      EXPECT_EQ(Get(file, where.first.c_str(), where.second.c_str()), value) << where.first << " / " << where.second;
  }
  const std::string after = plat::ReadWholeFile(file).value_or("");
  EXPECT_EQ(after.find('\r'), std::string::npos);
  EXPECT_EQ(after.find('\0'), std::string::npos);
}

// The lengths count the .ini ending. 255 is the usual file system limit for one name, so a
// temporary file named by adding to the target's name could not be created. The first write
// creates the file and the second replaces it.
TEST(IniWrite, LongFileNames) {
  kestest::TempDir dir;
  for (size_t length : {250u, 255u}) {
    const std::string file = dir.file(std::string(length - 4, 'c') + ".ini");
    EXPECT_EQ(Ini()->WriteString("Kessaran", "a", "1", file.c_str()), 1) << length;
    EXPECT_EQ(Ini()->WriteInt("Kessaran", "b", 2, file.c_str()), 1) << length;
    EXPECT_EQ(plat::ReadWholeFile(file).value_or(""), "[Kessaran]\na=1\nb=2\n");
  }
}

using kestest::FileSizeLimit;

TEST(IniWrite, AFailedWriteLeavesTheOldFileIntact) {
  kestest::TempDir dir;
  const std::string before = "[a]\nk=1\n";
  std::string file = dir.write("full.ini", before);
  {
    // The rewritten full.ini would need 214 bytes, far above 16. The limit ends with this block,
    // before the results are read.
    FileSizeLimit limit(16);
    EXPECT_EQ(Ini()->WriteString("a", "long", std::string(200, 'v').c_str(), file.c_str()), 0);
    EXPECT_EQ(Ini()->WriteString("b", "new", std::string(200, 'v').c_str(), dir.file("new.ini").c_str()), 0);
  }
  EXPECT_EQ(plat::ReadWholeFile(file).value_or(""), before);
  EXPECT_FALSE(plat::FileExists(dir.file("new.ini")));
  // A name that exists but cannot be read as a file is left alone.
  std::filesystem::create_directory(dir.file("folder.ini"));
  EXPECT_EQ(Ini()->WriteString("a", "k", "v", dir.file("folder.ini").c_str()), 0);
  EXPECT_TRUE(plat::IsDirectory(dir.file("folder.ini")));
  size_t files = 0;
  // Adds 1 for each regular file. folder.ini is a directory and new.ini must not exist, which
  // leaves full.ini alone.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

}  // namespace
