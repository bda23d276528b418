#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/filesizelimit.h"
#include "tests/support/privatedevice.h"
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

// A child that was replacing "config.ini" in the folder, killed while its
// writer ran: it leaves its temporary file, holding what was written so far.
// The child's pid, or -1.
pid_t KillAReplaceMidway(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    ::close(ready[0]);
    plat::ReplaceFile(path, [&](FILE* f) {
      std::fputs("half of the new", f);
      std::fflush(f);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) _exit(3);
      for (;;) ::pause();
      return true;
    });
    _exit(2);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool midway = child > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (child <= 0) return -1;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return midway && WIFSIGNALED(status) ? child : -1;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const plat::DirEntry& e : plat::ListDirectory(folder).value_or(std::vector<plat::DirEntry>{}))
    if (e.name != "." && e.name != "..") names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary file a replace killed midway leaves beside the file goes at
// the next replace of that file, by either way of replacing. Nothing else
// goes: not the temporary file of a process that still runs (this one), not
// a name of another pattern, not a link or a folder of the pattern, not a
// temporary file in another folder.
TEST(ReplaceFile, TheTemporaryFileOfAKilledReplaceGoesAtTheNextOne) {
  const struct {
    const char* how;
    bool (*replace)(const std::string&, const std::function<bool(FILE*)>&);
  } cases[] = {{"ReplaceFile", plat::ReplaceFile}, {"ReplaceRegularFile", plat::ReplaceRegularFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    kestest::TempDir dir;
    const std::string path = dir.write("data/config.ini", "old");
    const pid_t killed = KillAReplaceMidway(path);
    ASSERT_GT(killed, 0) << "the child did not stop midway";
    const std::vector<std::string> left = NamesIn(dir.file("data"));
    ASSERT_EQ(left.size(), 2u);
    const std::string stale = left[0];
    EXPECT_EQ(stale.rfind(".kes" + std::to_string(killed) + "-", 0), 0u) << stale;
    EXPECT_EQ(plat::ReadWholeFile(dir.file("data/" + stale)).value_or(""), "half of the new");
    EXPECT_EQ(plat::ReadWholeFile(path).value_or(""), "old");

    // Names that stay.
    const std::string dead = std::to_string(killed), alive = std::to_string(::getpid());
    std::vector<std::string> kept = {"config.ini", ".kes" + alive + "-0badcafe.tmp"};
    for (const std::string& name : std::vector<std::string>{
             ".kes" + dead + "-1234567.tmp", ".kes" + dead + "-123456789.tmp", ".kes" + dead + "-0000000g.tmp",
             ".kes" + dead + "-0000000A.tmp", ".kes" + dead + "-00000000.tmp.bak", ".kes" + dead + "-00000000.TMP",
             "kes" + dead + "-00000000.tmp", ".kes0" + dead + "-00000000.tmp", ".kes-00000000.tmp",
             std::string(".kes0-00000000.tmp"), ".kes-" + dead + "-00000000.tmp", ".kes" + dead + "00000000.tmp",
             std::string(".kes99999999999-00000000.tmp")}) {
      dir.write("data/" + name, "not ours");
      kept.push_back(name);
    }
    dir.write("data/" + kept[1], "in use");
    const std::string folderName = ".kes" + dead + "-0000aaaa.tmp", linkName = ".kes" + dead + "-0000bbbb.tmp";
    ASSERT_EQ(mkdir(dir.file("data/" + folderName).c_str(), 0700), 0);
    const std::string victim = dir.write("victim", "PRECIOUS");
    ASSERT_EQ(symlink(victim.c_str(), dir.file("data/" + linkName).c_str()), 0);
    kept.push_back(folderName);
    kept.push_back(linkName);
    const std::string elsewhere = ".kes" + dead + "-0000cccc.tmp";
    dir.write("other/" + elsewhere, "elsewhere");

    EXPECT_TRUE(c.replace(path, [](FILE* f) { return std::fputs("new", f) >= 0; }));
    EXPECT_EQ(plat::ReadWholeFile(path).value_or(""), "new");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(NamesIn(dir.file("data")), kept);
    for (const std::string& name : kept) {
      if (name.rfind(".kes" + dead, 0) == 0 && name != folderName && name != linkName) {
        EXPECT_EQ(plat::ReadWholeFile(dir.file("data/" + name)).value_or(""), "not ours") << name;
      }
    }
    EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
    EXPECT_EQ(NamesIn(dir.file("other")), std::vector<std::string>{elsewhere});
  }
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

// What stands at a name a writer is given, and a victim file elsewhere in
// the folder that a link at the name points to.
enum class At { kNothing, kFile, kLink, kDanglingLink, kPipe, kFolder };

// Plants `at` under `name` in the current folder, which is `dir`; a link
// points at "victim/precious" (holding "PRECIOUS") or at a file never made.
void Plant(kestest::TempDir& dir, At at, const char* name) {
  const std::string victim = dir.write("victim/precious", "PRECIOUS");
  const std::string unborn = dir.file("victim/unborn");
  switch (at) {
    case At::kNothing:
      break;
    case At::kFile:
      dir.write(name, "old");
      break;
    case At::kLink:
      ASSERT_EQ(symlink(victim.c_str(), name), 0);
      break;
    case At::kDanglingLink:
      ASSERT_EQ(symlink(unborn.c_str(), name), 0);
      break;
    case At::kPipe:
      ASSERT_EQ(mkfifo(name, 0600), 0);
      break;
    case At::kFolder:
      ASSERT_EQ(mkdir(name, 0700), 0);
      break;
  }
}

// Opening a file to write never writes through a link planted at its name,
// never creates a dangling link's target and never waits on a pipe; each
// refusal is one line on standard output.
TEST(OpenFileToWrite, WritesOnlyIntoARegularFileAtTheName) {
  using plat::WriteMode;
  const struct {
    At at;
    WriteMode mode;
    bool opens;
    int error;          // errno when it does not open
    const char* after;  // the name's content afterwards ("" when none)
    bool said;          // a refusal line
  } cases[] = {
      {At::kNothing, WriteMode::kReplace, true, 0, "new", false},
      {At::kNothing, WriteMode::kAppend, true, 0, "new", false},
      {At::kNothing, WriteMode::kCreateNew, true, 0, "new", false},
      {At::kFile, WriteMode::kReplace, true, 0, "new", false},
      {At::kFile, WriteMode::kAppend, true, 0, "oldnew", false},
      {At::kFile, WriteMode::kCreateNew, false, EEXIST, "old", false},
      {At::kLink, WriteMode::kReplace, false, ELOOP, "", true},
      {At::kLink, WriteMode::kAppend, false, ELOOP, "", true},
      {At::kLink, WriteMode::kCreateNew, false, ELOOP, "", true},
      {At::kDanglingLink, WriteMode::kReplace, false, ELOOP, "", true},
      {At::kDanglingLink, WriteMode::kAppend, false, ELOOP, "", true},
      {At::kDanglingLink, WriteMode::kCreateNew, false, ELOOP, "", true},
      {At::kPipe, WriteMode::kReplace, false, EINVAL, "", true},
      {At::kPipe, WriteMode::kAppend, false, EINVAL, "", true},
      {At::kFolder, WriteMode::kReplace, false, EINVAL, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << static_cast<int>(c.at) << ", mode " << static_cast<int>(c.mode));
    kestest::TempDir dir;
    kestest::ScopedChdir cd(dir.path());
    const std::string victim = dir.file("victim/precious"), unborn = dir.file("victim/unborn");
    ASSERT_NO_FATAL_FAILURE(Plant(dir, c.at, "name.log"));
    testing::internal::CaptureStdout();
    errno = 0;
    FILE* file = plat::OpenFileToWrite("NAME.LOG", c.mode);
    const int error = errno;
    if (file) {
      std::fputs("new", file);
      std::fclose(file);
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(file != nullptr, c.opens);
    if (!c.opens) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(said.find("name.log is not written"), c.said ? 0u : std::string::npos) << said;
    if (c.at == At::kFile || c.at == At::kNothing) {
      EXPECT_EQ(plat::ReadWholeFile("name.log").value_or(""), c.after);
    }
    EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
    EXPECT_FALSE(plat::FileExists(unborn));
  }
}

// The general open's writing modes are the same safe open.
TEST(OpenFileToWrite, TheGeneralOpensWritingModesNeverFollowALink) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  const std::string victim = dir.write("victim", "PRECIOUS");
  ASSERT_EQ(symlink(victim.c_str(), "name.log"), 0);
  testing::internal::CaptureStdout();
  for (const char* mode : {"w", "wb", "a", "ab"}) EXPECT_EQ(plat::OpenFile("name.log", mode), nullptr) << mode;
  testing::internal::GetCapturedStdout();
  errno = 0;
  EXPECT_EQ(plat::OpenFile("other.log", "w+"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  FILE* file = plat::OpenFile("Other.log", "ab");
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(plat::ReadWholeFile("Other.log").value_or(""), "new");
  EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
}

// Every file the program reads is read the one way: a pipe (here with a
// writer holding a line, so an open would not wait and a read would take
// it), a device or a folder at the name reads as no file, through the
// general open's reading modes as through the regular-files-only open.
TEST(OpenRegularFile, APipeADeviceOrAFolderReadsAsNoFile) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const int writer = open("pipe", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "line\n", 5), 5);
  ASSERT_EQ(symlink("/dev/zero", "device"), 0);
  ASSERT_EQ(mkdir("folder", 0700), 0);
  dir.write("File", "text");
  for (const char* name : {"pipe", "device", "folder"}) {
    EXPECT_EQ(plat::OpenRegularFile(name), nullptr) << name;
    for (const char* mode : {"r", "rb"}) EXPECT_EQ(plat::OpenFile(name, mode), nullptr) << name << " " << mode;
  }
  for (const char* mode : {"r", "rb"}) {
    FILE* file = plat::OpenFile("file", mode);
    ASSERT_NE(file, nullptr) << mode;
    EXPECT_EQ(std::fgetc(file), 't');
    std::fclose(file);
  }
  close(writer);
}

// A file made whole at a name the player gives: it replaces only a regular
// file, refuses what OpenFileToWrite refuses with the same line, and on a
// full disk leaves what stood at the name as it was, with errno saying why.
TEST(ReplaceRegularFile, ReplacesOnlyARegularFileAndOnlyWhenWhole) {
  const struct {
    At at;
    bool full;  // the disk takes no more than a few bytes
    bool written;
    int error;          // errno when not written
    const char* after;  // the name's content afterwards ("" when none)
    bool said;          // a refusal line
  } cases[] = {
      {At::kNothing, false, true, 0, "new content", false}, {At::kFile, false, true, 0, "new content", false},
      {At::kNothing, true, false, EFBIG, "", false},        {At::kFile, true, false, EFBIG, "old", false},
      {At::kLink, false, false, ELOOP, "", true},           {At::kDanglingLink, false, false, ELOOP, "", true},
      {At::kPipe, false, false, EINVAL, "", true},          {At::kFolder, false, false, EINVAL, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << static_cast<int>(c.at) << (c.full ? ", full disk" : ""));
    kestest::TempDir dir;
    kestest::ScopedChdir cd(dir.path());
    const std::string victim = dir.file("victim/precious"), unborn = dir.file("victim/unborn");
    ASSERT_NO_FATAL_FAILURE(Plant(dir, c.at, "shot.png"));
    testing::internal::CaptureStdout();
    errno = 0;
    bool written = false;
    int error = 0;
    {
      kestest::FileSizeLimit limit(c.full ? 4 : RLIM_INFINITY);
      // Buffered, as a real writer's are: the failure shows when the
      // buffer goes to the file.
      written = plat::ReplaceRegularFile("SHOT.PNG", [](FILE* f) { return std::fputs("new content", f) >= 0; });
      error = errno;
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, c.written);
    if (!c.written) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(said.find("shot.png is not written"), c.said ? 0u : std::string::npos) << said;
    if (c.at == At::kFile || c.at == At::kNothing) {
      EXPECT_EQ(plat::ReadWholeFile("shot.png").value_or(""), c.after);
    }
    EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
    EXPECT_FALSE(plat::FileExists(unborn));
    // Nothing else is left in the folder: no temporary file.
    auto entries = plat::ListDirectory(".");
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), c.at == At::kNothing && !c.written ? 3u : 4u);  // ".", "..", victim (and the name)
  }
}

// A file made whole elsewhere takes a name only where nothing or a regular
// file stands; the check alone answers the same, and a refusal leaves the
// made file where it was and what stood at the name as it was.
TEST(RenameOverRegularFile, TakesOnlyANameThatHoldsNothingOrARegularFile) {
  const struct {
    At at;
    bool moved;
    int error;  // errno when not moved
  } cases[] = {
      {At::kNothing, true, 0},           {At::kFile, true, 0},       {At::kLink, false, ELOOP},
      {At::kDanglingLink, false, ELOOP}, {At::kPipe, false, EINVAL}, {At::kFolder, false, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << static_cast<int>(c.at));
    kestest::TempDir dir;
    kestest::ScopedChdir cd(dir.path());
    const std::string victim = dir.file("victim/precious"), unborn = dir.file("victim/unborn");
    ASSERT_NO_FATAL_FAILURE(Plant(dir, c.at, "take.rec"));
    struct stat before{};
    const bool stood = lstat("take.rec", &before) == 0;
    dir.write("take.rec.part", "made");
    testing::internal::CaptureStdout();
    const bool may = plat::MayReplace("TAKE.REC");
    errno = 0;
    const bool moved = plat::RenameOverRegularFile("take.rec.part", "TAKE.REC");
    const int error = errno;
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(may, c.moved);
    EXPECT_EQ(moved, c.moved);
    if (c.moved) {
      EXPECT_EQ(plat::ReadWholeFile("take.rec").value_or(""), "made");
      EXPECT_FALSE(plat::FileExists("take.rec.part"));
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(plat::ReadWholeFile("take.rec.part").value_or(""), "made");
      struct stat after{};
      ASSERT_EQ(lstat("take.rec", &after), 0);
      EXPECT_TRUE(stood);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(said.find("take.rec is not written"), 0u) << said;
    }
    EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
    EXPECT_FALSE(plat::FileExists(unborn));
  }
}

// A data tool's output: nothing or a regular file at the name is replaced
// whole; anything else is never replaced: a pipe (its reader open first) or
// a link's regular file is written into, and what cannot be opened for
// writing as it stands is refused, creating nothing.
TEST(WriteToolOutput, ReplacesARegularFileAndWritesIntoWhatElseOpens) {
  const struct {
    At at;
    bool written;
    int error;           // errno when not written
    const char* victim;  // what the file a link points to holds afterwards
  } cases[] = {
      {At::kNothing, true, 0, "PRECIOUS"}, {At::kFile, true, 0, "PRECIOUS"},
      {At::kLink, true, 0, "new content"}, {At::kDanglingLink, false, ENOENT, "PRECIOUS"},
      {At::kPipe, true, 0, "PRECIOUS"},    {At::kFolder, false, EISDIR, "PRECIOUS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << static_cast<int>(c.at));
    kestest::TempDir dir;
    kestest::ScopedChdir cd(dir.path());
    const std::string victim = dir.file("victim/precious"), unborn = dir.file("victim/unborn");
    ASSERT_NO_FATAL_FAILURE(Plant(dir, c.at, "out.bin"));
    struct stat before{};
    const bool stood = lstat("out.bin", &before) == 0;
    const int reader = c.at == At::kPipe ? open("out.bin", O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    errno = 0;
    const bool written = plat::WriteToolOutput("OUT.BIN", [](FILE* f) { return std::fputs("new content", f) >= 0; });
    const int error = errno;
    EXPECT_EQ(written, c.written);
    if (!c.written) {
      EXPECT_EQ(error, c.error);
    }
    if (reader >= 0) {
      char got[64] = {};
      EXPECT_EQ(read(reader, got, sizeof got - 1), 11);
      EXPECT_STREQ(got, "new content");
      close(reader);
    }
    if (c.at == At::kNothing || c.at == At::kFile) {
      EXPECT_EQ(plat::ReadWholeFile("out.bin").value_or(""), "new content");
    } else {
      // Whatever else stood there is the same entry still.
      struct stat after{};
      ASSERT_EQ(lstat("out.bin", &after), 0);
      EXPECT_TRUE(stood);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), c.victim);
    EXPECT_FALSE(plat::FileExists(unborn));
  }
}

// A regular file a link leads to is made whole beside itself: a write that
// fails leaves it as it was, and the link stays.
TEST(WriteToolOutput, AFailedWriteThroughALinkLeavesItsFileWhole) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  ASSERT_NO_FATAL_FAILURE(Plant(dir, At::kLink, "out.bin"));
  EXPECT_FALSE(plat::WriteToolOutput("out.bin", [](FILE* f) { return std::fputs("half", f) >= 0 && false; }));
  EXPECT_EQ(plat::ReadWholeFile(dir.file("victim/precious")).value_or(""), "PRECIOUS");
  struct stat st{};
  ASSERT_EQ(lstat("out.bin", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(plat::WriteToolOutput("out.bin", std::string_view("new content")));
  EXPECT_EQ(plat::ReadWholeFile(dir.file("victim/precious")).value_or(""), "new content");
}

// A character device at the name (made in a mount namespace of a child's
// own, so only as root): the tools' writer writes into it, the program's
// writers refuse it, and none puts a plain file in its place.
TEST(FileWriters, ADeviceAtTheNameStaysThatDevice) {
  const auto content = [](FILE* f) { return std::fputs("new content", f) >= 0; };
  const auto expect = [](bool held, const char* what) { return held ? std::string() : std::string(" ") + what + ";"; };
  const kestest::DeviceRun run = kestest::WriteAtPrivateDevices({
      {"WriteToolOutput", "out.bin",
       [&](const std::string&, const std::string& node) {
         return expect(plat::WriteToolOutput(node, content), "was not written into");
       }},
      {"ReplaceRegularFile", "shot.png",
       [&](const std::string&, const std::string& node) {
         errno = 0;
         const bool written = plat::ReplaceRegularFile(node, content);
         return expect(!written && errno == EINVAL, "was not refused with EINVAL");
       }},
      {"RenameOverRegularFile", "take.rec",
       [&](const std::string& folder, const std::string& node) {
         const std::string part = folder + "/take.rec.part";
         std::FILE* made = std::fopen(part.c_str(), "wb");
         if (!made) return std::string(" no part file;");
         std::fclose(made);
         const bool moved = plat::RenameOverRegularFile(part, node);
         return expect(!moved && plat::MayReplace(node) == false && plat::FileExists(part),
                       "was not refused, the part file kept");
       }},
      {"OpenFileToWrite", "game.log",
       [&](const std::string&, const std::string& node) {
         std::FILE* f = plat::OpenFileToWrite(node, plat::WriteMode::kReplace);
         if (f) std::fclose(f);
         return expect(f == nullptr, "was opened");
       }},
  });
  if (!run.ran) GTEST_SKIP() << "no private device node: " << run.why;
  EXPECT_EQ(run.failures, "");
}

}  // namespace
