/*
 * Exercises the file layer: entries registered in memory, loose files on the disk, and the
 * GKvfslibFuncs interface that reads both through the same handles. A name is looked up in the
 * memory map first, then on the disk from the current folder, then in the install folder if one is
 * set. The map and the install folder belong to the whole process, so the tests take back what
 * they add. An open handle keeps its bytes until it is closed, whatever happens to its entry in
 * the meantime.
 */
#include "gk/vfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gk/vfslibfuncs.h"
#include "tests/support/tempdir.h"

namespace {

// The loop ends at a count of 0, so a short read is kept and followed by one more call: "hello"
// arrives as 5 bytes, then 0.
std::string ReadAll(VfsFile* f) {
  std::string out;
  char buf[7];  // odd-sized on purpose: reads straddle the end
  size_t n;
  while ((n = VfsRead(buf, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// A failed open gives a marker string, so a missing file shows up in the comparison and ReadAll is
// not handed a null.
std::string OpenAndRead(const std::string& name) {
  VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
  if (!f) return "<null>";
  std::string s = ReadAll(f);
  VfsClose(f);
  return s;
}

// The string is often a temporary that dies with the call, so tests that read the entry later
// depend on the map holding its own copy.
void AddMemory(const char* name, const std::string& data) { VfsAddMemoryFile(name, data.data(), data.size()); }

TEST(VfsMemory, NamesMatchInAnyCaseButCharacterByCharacter) {
  AddMemory("Dat/Mem.TXT", "hello");
  EXPECT_EQ(OpenAndRead("dat/mem.txt"), "hello");
  EXPECT_EQ(OpenAndRead("DAT/MEM.txt"), "hello");
  EXPECT_EQ(VfsExists("dAt/MeM.tXt"), 1);
  // Map names fold letter case but not separators, whereas the disk lookup takes a backslash for a
  // slash.
  EXPECT_EQ(VfsExists("dat\\mem.txt"), 0);
  EXPECT_EQ(OpenAndRead("dat\\mem.txt"), "<null>");
  EXPECT_EQ(VfsExists(""), 0);
  EXPECT_EQ(VfsExists(nullptr), 0);
  EXPECT_EQ(VfsOpen("", "rb", nullptr), nullptr);
  EXPECT_EQ(VfsOpen(nullptr, "rb", nullptr), nullptr);
  EXPECT_EQ(VfsAddMemoryFile(nullptr, "x", 1), -1);
  AddMemory("empty.bin", "");
  VfsFile* f = VfsOpen("EMPTY.BIN", "rb", nullptr);
  ASSERT_NE(f, nullptr);
  // An entry of no bytes is still a file: it opens, has size 0 and is at its end at once.
  EXPECT_EQ(VfsSize(f), 0);
  EXPECT_EQ(VfsGetc(f), -1);
  VfsClose(f);
  VfsRemoveFile("dat/mem.txt");
  VfsRemoveFile("empty.bin");
  EXPECT_EQ(VfsExists("dat/mem.txt"), 0);
}

TEST(VfsMemory, ReplacingOrRemovingNeverFreesBytesAnOpenFileReads) {
  AddMemory("shared.txt", "first version");
  VfsFile* a = VfsOpen("shared.txt", "rb", nullptr);
  ASSERT_NE(a, nullptr);
  // Takes one byte before the entry is replaced, so the later read through this handle has to go
  // on from offset 1 of the old bytes.
  EXPECT_EQ(VfsGetc(a), 'f');
  AddMemory("SHARED.TXT", "second");  // replaces under another case
  VfsFile* b = VfsOpen("shared.txt", "rb", nullptr);
  VfsRemoveFile("shared.txt");
  EXPECT_EQ(VfsOpen("shared.txt", "rb", nullptr), nullptr);
  // Both handles are still open here, and neither the removal nor this call may take away what
  // they read.
  CloseArchives();
  EXPECT_EQ(ReadAll(a), "irst version");
  EXPECT_EQ(ReadAll(b), "second");
  EXPECT_EQ(VfsClose(a), 0);
  EXPECT_EQ(VfsClose(b), 0);
  EXPECT_EQ(VfsClose(nullptr), -1);
}

TEST(VfsDisk, NamesOutsideTheMapComeFromTheDiskThroughTheResolver) {
  kestest::TempDir dir;
  dir.write("Data/Sub/File.txt", "on disk");
  std::filesystem::create_directories(dir.file("Data/Folder"));
  // Declared after dir and so destroyed before it, while the folder still exists.
  kestest::ScopedChdir cd(dir.path());
  EXPECT_EQ(VfsExists("Data/Sub/File.txt"), 1);
  EXPECT_EQ(OpenAndRead("data\\sub\\file.txt"), "on disk");
  EXPECT_EQ(OpenAndRead("DATA/SUB/FILE.TXT"), "on disk");
  // The name matches a folder, which counts as no file for both the existence check and the open.
  EXPECT_EQ(VfsExists("data/folder"), 0);
  EXPECT_EQ(VfsOpen("data/folder", "rb", nullptr), nullptr);
  EXPECT_EQ(VfsExists("data/none.txt"), 0);
  EXPECT_EQ(VfsOpen("data/none.txt", "rb", nullptr), nullptr);
  // A memory file of the same name hides the disk file until removed.
  AddMemory("data/sub/file.txt", "in memory");
  EXPECT_EQ(OpenAndRead("Data/Sub/File.txt"), "in memory");
  VfsRemoveFile("DATA/SUB/FILE.TXT");
  EXPECT_EQ(OpenAndRead("Data/Sub/File.txt"), "on disk");
}

// While the run works in the per-user folder, a loose file that folder lacks
// comes from the install folder; one it has is its own.
TEST(VfsDisk, TheInstallFolderHoldsWhatTheCurrentFolderLacks) {
  kestest::TempDir install;
  kestest::TempDir user;
  install.write("ko/ko.lua", "installed");
  install.write("wgaf.cfg", "installed settings");
  user.write("wgaf.cfg", "the user's settings");
  kestest::ScopedChdir cd(user.path());
  EXPECT_EQ(VfsExists("ko/ko.lua"), 0);
  VfsSetInstallFolder(install.path());
  EXPECT_EQ(VfsExists("ko/ko.lua"), 1);
  EXPECT_EQ(OpenAndRead("KO/KO.LUA"), "installed");
  EXPECT_EQ(OpenAndRead("wgaf.cfg"), "the user's settings");
  EXPECT_EQ(VfsOpen("ko/none.lua", "rb", nullptr), nullptr);
  // The setting outlives the test, so it is undone here, and the next lookup shows that the
  // fallback is gone.
  VfsSetInstallFolder("");
  EXPECT_EQ(VfsExists("ko/ko.lua"), 0);
}

// Opens the same bytes as a memory entry and as a disk file.
struct TwoKinds {
  kestest::TempDir dir;
  std::string name = "twokinds.bin";
  // The two copies have different names. Under a shared one the memory entry would be found first
  // and could hide the disk file.
  explicit TwoKinds(const std::string& data) {
    dir.write(name, data);
    AddMemory("mem-twokinds.bin", data);
  }
  ~TwoKinds() { VfsRemoveFile("mem-twokinds.bin"); }
  VfsFile* Open(bool memory) { return VfsOpen(memory ? "mem-twokinds.bin" : dir.file(name).c_str(), "rb", nullptr); }
};

// A pipe holds an open until a writer comes and a device never ends: the
// disk fallback opens regular files only, and anything else reads as a
// missing file. The opens run in a child that an alarm ends, so a hang
// fails the test instead of stopping it.
TEST(VfsDisk, OnlyRegularFilesAreOpened) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd{dir.path()};
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  dir.write("Sub/Inner.txt", "x");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGALRM ends a process that does not handle it, so a blocked open leaves a child killed by a
    // signal and WIFEXITED is false in the parent.
    alarm(20);
    int faults = 0;
    // "PIPE" and "sub" differ in case from what is on the disk, so they test the refusal after the
    // resolver has found the real name.
    for (const char* name : {"pipe", "PIPE", "/dev/zero", "/dev/null", "sub"}) {
      if (VfsFile* f = VfsOpen(name, "rb", nullptr)) {
        VfsClose(f);
        faults |= 1;
      }
      if (VfsExists(name)) faults |= 2;
    }
    if (OpenArchive("pipe") != 3) faults |= 4;
    if (OpenAndRead("SUB/INNER.TXT") != "x") faults |= 8;
    // Ends the child without unwinding, so dir and cd are destroyed in the parent alone. The
    // status carries the fault bits: 5 would mean that something opened and that the archive call
    // went wrong.
    _exit(faults);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed, status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 opened, 2 exists, 4 archive, 8 regular file unread";
}

TEST(VfsReads, LinesStopAtLineFeedsSkipCarriageReturnsAndKeepZeroBytes) {
  // The length is given because the text has a zero byte in it; from the literal alone the string
  // would end after the x, at 18 of its 20 bytes.
  TwoKinds files(std::string("ab\r\ncd\n\nlongline\nx\0y", 20));
  for (bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory" : "disk");
    VfsFile* f = files.Open(memory);
    ASSERT_NE(f, nullptr);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_STREQ(VfsGets(buf, 10, f), "ab");
    EXPECT_STREQ(VfsGets(buf, 10, f), "cd");
    EXPECT_STREQ(VfsGets(buf, 10, f), "");
    // The size leaves out the terminator: 4 gives four characters and a zero in buf[4], so the
    // buffer must be one byte larger than the size passed. The rest of the line comes with the
    // next call.
    EXPECT_STREQ(VfsGets(buf, 4, f), "long");
    EXPECT_EQ(buf[4], '\0');
    EXPECT_STREQ(VfsGets(buf, 10, f), "line");
    // Compares the pointer, since a string comparison would stop at the stored zero. The three
    // bytes checked next are the x, that zero and the terminator.
    ASSERT_EQ(VfsGets(buf, 10, f), buf);
    EXPECT_EQ(std::string(buf, 3), std::string("x\0\0", 3));  // the zero byte ends the line, stored
    EXPECT_STREQ(VfsGets(buf, 10, f), "y");
    EXPECT_EQ(VfsGets(buf, 10, f), nullptr);
    EXPECT_EQ(VfsGets(buf, 0, f), nullptr);
    VfsClose(f);
  }
  EXPECT_EQ(VfsGets(nullptr, 10, nullptr), nullptr);
}

TEST(VfsReads, TypedReadsAreLittleEndianAndZeroAtTheEnd) {
  // In order: 0x12345678 as four bytes, 0xFFFE as two, 1.0f (0x3F800000) as four, and one byte
  // left over to make the next read fall short.
  const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0xAA};
  TwoKinds files(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  for (bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory" : "disk");
    VfsFile* f = files.Open(memory);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VfsSize(f), 11);
    EXPECT_EQ(VfsReadU32(f), 0x12345678u);
    EXPECT_EQ(VfsReadU16(f), 0xFFFEu);
    EXPECT_EQ(VfsTell(f), 6);
    EXPECT_EQ(VfsReadFloat(f), 1.0f);
    // The result is 0 and not the partial value 0xAA.
    EXPECT_EQ(VfsReadU32(f), 0u);  // one byte left: a short read
    EXPECT_EQ(VfsReadU16(f), 0u);
    EXPECT_EQ(VfsSeek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(VfsGetc(f), 0x78);
    VfsClose(f);
  }
  EXPECT_EQ(VfsReadU32(nullptr), 0u);
  EXPECT_EQ(VfsTell(nullptr), -1);
  EXPECT_EQ(VfsSize(nullptr), -1);
  EXPECT_EQ(VfsSeek(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(VfsGetc(nullptr), -1);
  EXPECT_EQ(VfsRead(nullptr, 0, nullptr), 0u);
}

TEST(VfsReads, DiskSeeksAreTheStreamsOwn) {
  TwoKinds files("0123456789");
  VfsFile* f = files.Open(false);
  ASSERT_NE(f, nullptr);
  // Three back from the end of ten bytes is offset 7. Reading the '7' moves to 8, and the refused
  // seek must leave the position there.
  EXPECT_EQ(VfsSeek(f, -3, SEEK_END), 0);
  EXPECT_EQ(VfsGetc(f), '7');
  EXPECT_EQ(VfsSeek(f, -100, SEEK_SET), -1);
  EXPECT_EQ(VfsTell(f), 8);
  VfsClose(f);
}

// OpenMemory takes the buffer over and Close frees it, so each handle needs a heap block of its
// own. At least one byte is requested because malloc(0) may return null.
char* HeapCopy(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() ? s.size() : 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

TEST(GKvfslibFuncs, EveryReadThroughTheInterfaceOnAnOwnedBuffer) {
  GKvfslibFuncsIF* vfs = TheVfslibFuncs();
  const std::string bytes("\xFF\xFE\xFF\x01\x02\x03\x04\x05\x06\x07", 10);
  VfsFile* h = vfs->OpenMemory(HeapCopy(bytes), bytes.size());
  ASSERT_NE(h, nullptr);
  // Nothing has been read yet, so there is no byte to step back over.
  EXPECT_EQ(vfs->Ungetc('x', h), -1);
  EXPECT_EQ(vfs->Tell(h), 0);
  EXPECT_EQ(vfs->Eof(h), 0);
  EXPECT_EQ(vfs->ReadChar(h), -1);
  EXPECT_EQ(vfs->Seek(h, 0, SEEK_SET), 0);
  EXPECT_EQ(vfs->ReadUChar(h), 255);
  // FE FF, low byte first, is 0xFFFE, and ReadShort returns it unsigned, as 65534 and not -2.
  EXPECT_EQ(vfs->ReadShort(h), 65534);
  EXPECT_EQ(vfs->Seek(h, 1, SEEK_SET), 0);
  EXPECT_EQ(vfs->ReadUShort(h), 65534);
  // In memory this only steps back from offset 3 to 2; the 'z' is returned but not stored, so the
  // next Getc finds the old byte.
  EXPECT_EQ(vfs->Ungetc('z', h), 'z');
  EXPECT_EQ(vfs->Tell(h), 2);
  EXPECT_EQ(vfs->Getc(h), 0xFF);  // bytes in memory are never changed
  EXPECT_EQ(vfs->ReadInt(h), 0x04030201);
  EXPECT_EQ(vfs->Seek(h, 0, SEEK_SET), 0);
  char buf[16];
  // Asks for 12 bytes and gets the count in bytes, 10, where the C library's fread would report 2
  // whole items.
  EXPECT_EQ(vfs->FRead(buf, 4, 3, h), 10u);
  EXPECT_EQ(vfs->Eof(h), -1);
  EXPECT_EQ(vfs->ReadChar(h), 0);
  EXPECT_EQ(vfs->ReadUChar(h), 0);
  EXPECT_EQ(vfs->ReadUShort(h), 0);
  EXPECT_EQ(vfs->ReadShortRaw(h), 0);
  EXPECT_EQ(vfs->ReadUInt(h), 0u);
  EXPECT_EQ(vfs->ReadFloat(h), 0.0f);
  EXPECT_EQ(vfs->Getc(h), -1);
  EXPECT_EQ(vfs->Seek(h, -1, SEEK_END), 0);
  EXPECT_EQ(vfs->ReadShortRaw(h), 0x07);  // the missing byte reads as 0
  EXPECT_EQ(vfs->ReadShort(h), 0);
  EXPECT_EQ(vfs->Read(buf, 4, h), 0u);
  EXPECT_EQ(vfs->Close(h), 0);  // frees the buffer: LeakSanitizer checks it

  const std::string text = "ab\ncd";
  h = vfs->OpenMemory(HeapCopy(text), text.size());
  EXPECT_STREQ(vfs->Gets(buf, 10, h), "ab");
  // The product would wrap round to a smaller number, so the request has to be refused before the
  // multiplied size is used.
  EXPECT_EQ(vfs->FRead(buf, SIZE_MAX, 2, h), 0u);  // size x count overflows
  vfs->Close(h);
  h = vfs->OpenMemory(nullptr, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(vfs->Eof(h), -1);
  vfs->Close(h);
  // A null buffer is accepted with size 0 only, as an empty file.
  EXPECT_EQ(vfs->OpenMemory(nullptr, 4), nullptr);
}

TEST(GKvfslibFuncs, NullHandlesAndDiskFiles) {
  GKvfslibFuncsIF* vfs = TheVfslibFuncs();
  EXPECT_EQ(vfs->Eof(nullptr), -1);
  EXPECT_EQ(vfs->Tell(nullptr), -1);
  EXPECT_EQ(vfs->Ungetc('a', nullptr), -1);
  EXPECT_EQ(vfs->Close(nullptr), -1);
  EXPECT_EQ(vfs->Getc(nullptr), -1);
  EXPECT_EQ(vfs->ReadChar(nullptr), 0);
  EXPECT_EQ(vfs->Open(nullptr, "rb", nullptr), nullptr);

  kestest::TempDir dir;
  std::string path = dir.write("plug.bin", "\x80Q");
  EXPECT_EQ(vfs->Exists(path.c_str()), 1);
  VfsFile* h = vfs->Open(path.c_str(), "r", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(vfs->ReadChar(h), -128);
  // On a disk file the pushed byte is what the next Getc returns, unlike in memory, where the
  // stored byte comes back.
  EXPECT_EQ(vfs->Ungetc('P', h), 'P');
  EXPECT_EQ(vfs->Getc(h), 'P');
  EXPECT_EQ(vfs->Tell(h), 1);
  EXPECT_EQ(vfs->ReadUChar(h), 'Q');
  EXPECT_EQ(vfs->Eof(h), 0);  // the stream has not met its end yet
  EXPECT_EQ(vfs->Getc(h), -1);
  EXPECT_NE(vfs->Eof(h), 0);
  EXPECT_EQ(vfs->ReadUChar(h), 0);
  vfs->Close(h);
}

// Lookups on several threads while the map changes under them; TSan checks
// the locking, ASan that no reader meets freed bytes.
TEST(VfsConcurrency, LookupsDuringChangesSeeWholeFiles) {
  // The two versions differ in length and in letter, so a mixture or a cut-off read matches
  // neither.
  const std::string a(4096, 'a'), b(3000, 'b');
  AddMemory("race.bin", a);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // The threads use these locals by reference, so they must be joined before the test returns.
    // They count faults in bad, and the main thread does the checking.
    readers.emplace_back([&] {
      for (int i = 0; i < 2000 && !stop.load(std::memory_order_acquire); ++i) {
        VfsFile* f = VfsOpen("RACE.BIN", "rb", nullptr);
        if (!f) continue;  // between a removal and the next addition
        std::string s = ReadAll(f);
        VfsClose(f);
        if (s != a && s != b) bad.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 500; ++i) {
    AddMemory("race.bin", (i & 1) ? a : b);
    // Removes the entry after rounds 0, 7, 14 and so on, so readers also meet a missing name. The
    // next round adds it again.
    if (i % 7 == 0) VfsRemoveFile("race.bin");
  }
  stop.store(true, std::memory_order_release);
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  VfsRemoveFile("race.bin");
}

}  // namespace
