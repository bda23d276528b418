#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "tests/support/tempdir.h"

namespace {

TEST(PathResolver, ExactThenBackslashThenCaseInsensitive) {
  kestest::TempDir dir;
  dir.write("dat/foo.txt", "x");
  kestest::ScopedChdir cd(dir.path());
  struct Case {
    const char* asked;
    bool found;
  } cases[] = {
      {"dat/foo.txt", true}, {"dat\\foo.txt", true}, {"Dat\\Foo.TXT", true},
      {"DAT/FOO.TXT", true}, {"dat/bar.txt", false}, {"", false},
  };
  for (const Case& c : cases) {
    auto r = plat::ResolvePath(c.asked);
    EXPECT_EQ(r.has_value(), c.found) << c.asked;
    if (r && c.found) {
      EXPECT_EQ(*r, "dat/foo.txt") << c.asked;
    }
  }
  // A name as long as the system's path limit names nothing, however it is
  // spelt; one just below it still reaches the file through "./" steps.
  std::string dots;
  while (dots.size() + 2 + std::string("dat/foo.txt").size() < size_t{PATH_MAX}) dots += "./";
  EXPECT_EQ(plat::ResolvePath(dots + "DAT/FOO.TXT"), dots + "dat/foo.txt");
  const std::string tooLong = "./" + dots + "DAT/FOO.TXT";
  EXPECT_FALSE(plat::ResolvePath(tooLong));
  EXPECT_EQ(plat::ResolvePathForWrite(tooLong), tooLong);
  EXPECT_EQ(plat::OpenFile(tooLong, "rb"), nullptr);
  FILE* f = plat::OpenFile("Dat\\Foo.TXT", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
}

TEST(PathResolver, WritesBesideAnExistingMatch) {
  kestest::TempDir dir;
  dir.write("Dat/Config.INI", "old");
  kestest::ScopedChdir cd(dir.path());
  EXPECT_EQ(plat::ResolvePathForWrite("dat\\config.ini"), "Dat/Config.INI");
  EXPECT_EQ(plat::ResolvePathForWrite("DAT/new.ini"), "Dat/new.ini");
  EXPECT_TRUE(plat::FileExists("dat/config.ini"));
  EXPECT_TRUE(plat::IsDirectory("DAT"));
  EXPECT_EQ(plat::DeleteFile("dat/CONFIG.ini"), 0);
  EXPECT_EQ(plat::DeleteFile("dat/CONFIG.ini"), -1);
}

TEST(ReplaceFile, FailureLeavesTheOldFile) {
  kestest::TempDir dir;
  std::string path = dir.write("config.ini", "old content");
  EXPECT_FALSE(plat::ReplaceFile(path, [](FILE* f) {
    std::fputs("half", f);
    return false;
  }));
  EXPECT_EQ(*plat::ReadWholeFile(path), "old content");
  EXPECT_TRUE(plat::ReplaceFile(path, [](FILE* f) { return std::fputs("new", f) >= 0; }));
  EXPECT_EQ(*plat::ReadWholeFile(path), "new");
  // No temporary file is left behind.
  auto entries = plat::ListDirectory(dir.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 3u);  // ".", ".." and config.ini
}

// A folder entry may use all of its 255 bytes; the temporary file's name
// must fit whatever the target's is, and go on every way out.
TEST(ReplaceFile, LongestNamesAndEveryFailureLeaveNoTemporaryFile) {
  kestest::TempDir dir;
  for (size_t length : {1u, 250u, 255u}) {
    const std::string path = dir.file("sub/" + std::string(length, 'n'));
    ASSERT_TRUE(plat::CreateDirectory(dir.file("sub")));
    EXPECT_TRUE(plat::ReplaceFile(path, [](FILE* f) { return std::fputs("one", f) >= 0; })) << length;
    EXPECT_TRUE(plat::ReplaceFile(path, [](FILE* f) { return std::fputs("two", f) >= 0; })) << length;
    EXPECT_EQ(plat::ReadWholeFile(path).value_or(""), "two");
    EXPECT_FALSE(plat::ReplaceFile(path, [](FILE*) { return false; }));
    EXPECT_THROW(plat::ReplaceFile(path, [](FILE*) -> bool { throw 7; }), int);
    EXPECT_EQ(plat::ReadWholeFile(path).value_or(""), "two");
  }
  EXPECT_FALSE(plat::ReplaceFile(dir.file("sub/" + std::string(256, 'n')), [](FILE*) { return true; }));
  EXPECT_FALSE(plat::ReplaceFile(dir.file("missing/x"), [](FILE*) { return true; }));
  auto entries = plat::ListDirectory(dir.file("sub"));
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 5u);  // ".", ".." and the three names
}

TEST(ListDirectory, ReportsDotEntriesAndKinds) {
  kestest::TempDir dir;
  dir.write("a.txt", "");
  dir.write("sub/b.txt", "");
  auto entries = plat::ListDirectory(dir.path());
  ASSERT_TRUE(entries);
  auto has = [&](const std::string& name, bool isDir) {
    return std::any_of(entries->begin(), entries->end(),
                       [&](const plat::DirEntry& e) { return e.name == name && e.isDirectory == isDir; });
  };
  EXPECT_TRUE(has(".", true));
  EXPECT_TRUE(has("..", true));
  EXPECT_TRUE(has("a.txt", false));
  EXPECT_TRUE(has("sub", true));
  EXPECT_FALSE(plat::ListDirectory(dir.file("missing")).has_value());
}

}  // namespace
