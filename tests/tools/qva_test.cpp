/*
 * Runs the archive program's command line inside the test process and checks its exit code, its
 * two output streams and the files it leaves. Qva builds the argument vector, gives the program
 * two temporary files to print to, and hands back their text through Drain. Each test first makes
 * a folder of its own and moves into it, so the bare names in the arguments and the files looked
 * at afterwards lie in the same place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gk/vfs.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "tools/qvacli.h"

namespace {

struct QvaRun {
  int code;
  std::string out, err;
};

// The program leaves the file position after its last byte, so the text is only readable after a
// rewind. Closing a tmpfile also deletes it, so a stream can be drained once.
std::string Drain(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The pointers in argv point into the strings of args, so args must not change once they are
// collected; the program name goes in before that.
QvaRun Qva(std::vector<std::string> args) {
  args.insert(args.begin(), "qva");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  int code = qva::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, Drain(out), Drain(err)};
}

TEST(Qva, CreateListAndExtractWithPerEntryChoices) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  const std::string big(5000, 'z');
  dir.write("dat/a.txt", "alpha");
  dir.write("dat/b.bin", big);
  dir.write("c.txt", "charlie, enciphered");
  // Options stand before the file they apply to. The first name loses its "./" in the archive, and
  // the second is given with a backslash and stored under the -n name instead.
  QvaRun r = Qva({"create", "-k", "Key-8chr", "out.qva", "-c", "lzhuf", "./dat/a.txt", "-c", "lz4", "-n", "Renamed.bin",
                  "dat\\b.bin", "-c", "stored", "-e", "c.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "out.qva: 3 entries\n");

  r = Qva({"list", "out.qva"});
  ASSERT_EQ(r.code, 0) << r.err;
  char expected[512];
  std::snprintf(expected, sizeof expected, "%10u %10u %-6s%s %s\n", 5u, 0u, "lzhuf", "   ", "dat/a.txt");
  std::string firstLine = r.out.substr(0, r.out.find('\n') + 1);
  // Two numbers of ten places, each followed by a space, fill 22 characters, so the comparison
  // starts at the codec name.
  EXPECT_EQ(firstLine.substr(22), std::string(expected).substr(22));  // stored size varies with the codec
  EXPECT_NE(r.out.find("lz4       Renamed.bin\n"), std::string::npos) << r.out;
  // The text has 19 bytes; enciphered it takes 24, the next multiple of 8, although the codec is
  // "stored".
  EXPECT_NE(r.out.find("        19         24 stored+bf c.txt\n"), std::string::npos) << r.out;

  // The entry was stored as Renamed.bin, so this also shows that lookup ignores case.
  r = Qva({"extract", "-k", "Key-8chr", "out.qva", "RENAMED.BIN", "got.bin"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(plat::ReadWholeFile("got.bin").value_or(""), big);
  r = Qva({"extract", "-k", "Key-8chr", "out.qva", "c.txt"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "charlie, enciphered");
  r = Qva({"extract", "out.qva", "c.txt"});  // the default key reads other bytes
  // A wrong key is not reported: the run succeeds and only the bytes differ.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out, "charlie, enciphered");
}

TEST(Qva, MistakesGiveUsageOrFailureCodes) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  dir.write("x.txt", "x");
  ASSERT_EQ(Qva({"create", "ok.qva", "x.txt"}).code, 0);
  // Changed after archiving, so the last check can tell the archived "x" from the file on disk.
  dir.write("x.txt", "loose x on disk");
  // Code 2 stands for arguments that make no valid command, code 1 for a valid command that could
  // not be carried out.
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"create"}, 2},
      {{"create", "-k", "short", "a.qva", "x.txt"}, 2},
      {{"create", "a.qva", "-c", "zip", "x.txt"}, 2},
      {{"create", "a.qva", "missing.txt"}, 1},
      {{"list"}, 2},
      {{"list", "missing.qva"}, 1},
      {{"list", "x.txt"}, 1},
      {{"extract", "ok.qva"}, 2},
      {{"extract", "ok.qva", "x.txt", "o", "extra"}, 2},
      {{"extract", "ok.qva", "y.txt"}, 1},
  };
  for (const auto& c : cases) {
    QvaRun r = Qva(c.args);
    EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "(none)" : c.args[0]) << " " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  // Three of the cases name a.qva as output, one of them failing only at its missing input; none
  // may leave the file behind.
  EXPECT_FALSE(plat::FileExists("a.qva"));
  // An entry that the archive holds is read from the archive, never the disk.
  QvaRun r = Qva({"extract", "ok.qva", "X.TXT"});
  EXPECT_EQ(r.out, "x");
}

// A stored record that claims more bytes than lie before the directory.
TEST(Qva, AnEntryCutShortFailsAndWritesNothing) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  const std::string archive = kestest::TestData("repro/archive-stored-overrun.qva");
  // The byte counts in the message below depend on this exact file.
  ASSERT_EQ(archive.size(), 42u);
  dir.write("cut.qva", archive);
  QvaRun r = Qva({"extract", "cut.qva", "s", "s.out"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("qva: s is damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("9 of its 2000 bytes"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("s.out"));
  // Without an output name the entry goes to the output stream, where the 9 bytes present must not
  // appear either.
  r = Qva({"extract", "cut.qva", "s"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
}

// A folder entry may have 255 bytes; the temporary name must not add to it.
TEST(Qva, NamesUpTo255CharactersAreWritten) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  dir.write("x.txt", "payload");
  // At 255 no suffix fits at all; at 250 one of more than five characters would already be too
  // long.
  for (size_t length : {250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string archive = std::string(length - 4, 'a') + ".qva";
    const std::string output = std::string(length, 'o');
    QvaRun r = Qva({"create", archive, "x.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Qva({"extract", archive, "x.txt", output});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(plat::ReadWholeFile(output).value_or(""), "payload");
  }
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 5u);  // x.txt and two archives and outputs: no temporary file left
}

}  // namespace
