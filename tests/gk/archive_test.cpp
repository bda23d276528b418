/*
 * Builds archives in a temporary folder, opens them through OpenArchive and compares what the Vfs
 * calls return with the bytes that went in. Sound archives come from qva::ArchiveWriter; damaged
 * or odd ones are made by editing StoredEntry records or raw bytes and assembling them again. The
 * registered names, the open archives and the default key are shared by the whole process, so the
 * fixture clears them after each test. Random data comes from fixed seeds, so a test can compute
 * its expected bytes a second time instead of keeping them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gk/archivecodec.h"
#include "gk/archiveformat.h"
#include "gk/bytes.h"
#include "gk/gamelog.h"
#include "gk/vfs.h"
#include "gk/vfslibfuncs.h"
#include "gk/vfsregistry.h"
#include "gk/vfswholefile.h"
#include "platform/cnames.h"
#include "platform/files.h"
#include "tests/support/capturedlog.h"
#include "tests/support/hex.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "tools/archivewriter.h"

namespace {

constexpr uint32_t kSeed = 20240611;

// Text-like runs mixed with noise, so every codec finds both matches and literals.
std::string Mixed(size_t n, uint32_t seed) {
  // The standard fixes the sequence of mt19937, so the same length and seed give the same text on
  // each call and each platform; tests rely on this when they call Mixed again for the expected
  // bytes.
  std::mt19937 rng(seed);
  static const char kWords[][8] = {"ship ", "dock ", "laser ", "orbit\n", "\r\n", "0000 "};
  std::string out;
  while (out.size() < n) {
    // About three rounds in four add a word, the fourth adds five bytes of noise.
    if (rng() % 4) {
      out += kWords[rng() % 6];
    } else {
      for (int i = 0; i < 5; ++i) out += static_cast<char>(rng());
    }
  }
  // The last word or noise run may overshoot, so the text is cut to exactly n bytes; n = 0 gives
  // an empty string.
  out.resize(n);
  return out;
}

std::string ReadAll(VfsFile* f) {
  std::string out;
  // An odd size, so successive reads start at offsets that do not line up with power-of-two blocks
  // and entries beyond 4099 bytes take several reads.
  char buf[4099];
  size_t n;
  while ((n = VfsRead(buf, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

std::string OpenAndRead(const std::string& name, const char* key = nullptr) {
  VfsFile* f = VfsOpen(name.c_str(), "rb", key);
  // A marker rather than an empty string, so a name that did not open can be told from an entry of
  // 0 bytes.
  if (!f) return "<null>";
  std::string s = ReadAll(f);
  VfsClose(f);
  return s;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

using kestest::CapturedLog;

class ArchiveTest : public testing::Test {
 protected:
  // Archives left open would answer the next test's names, and a key left set would garble its
  // enciphered entries. The folder is a member, so it still exists while this runs.
  void TearDown() override {
    CloseArchives();
    VfsSetDefaultKey(nullptr);
  }
  // A failed write is reported but does not stop the test; the path comes back either way, and the
  // open that follows then shows the failure too.
  std::string Write(const std::string& file, const qva::ArchiveWriter& w) {
    std::string path = dir.file(file), error;
    EXPECT_TRUE(w.Write(path, &error)) << error;
    return path;
  }
  std::string WriteRaw(const std::string& file, const std::string& bytes) { return dir.write(file, bytes); }
  kestest::TempDir dir;
};

TEST_F(ArchiveTest, EveryCodecPlainAndEncipheredReadsBackInAnyCase) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  struct Entry {
    std::string name, data;
  };
  std::vector<Entry> expected;
  qva::ArchiveWriter w;
  // The empty entry, a single byte, 13 as a length that is no multiple of the cipher's 8-byte
  // block, a round 4096, and 70001, which is beyond 64 KiB.
  const size_t lengths[] = {0, 1, 13, 4096, 70001};
  for (uint32_t codec : {0u, 1u, 2u, 3u, 4u, 5u}) {
    for (bool encipher : {false, true}) {
      for (size_t len : lengths) {
        // Mixed case on purpose, as in "Dat/C1e_13.Bin": both the upper-case and the lower-case
        // lookup below differ from the name as stored.
        Entry e{"Dat/C" + std::to_string(codec) + (encipher ? "e" : "p") + "_" + std::to_string(len) + ".Bin",
                Mixed(len, kSeed + codec * 100 + len)};
        std::string error;
        ASSERT_TRUE(w.Add(e.name, e.data, codec, encipher, &error)) << error;
        expected.push_back(e);
      }
    }
  }
  std::string path = Write("all.qva", w);
  ASSERT_EQ(OpenArchive(path.c_str()), 0);
  // 6 codecs, 2 forms and 5 lengths make 60 distinct names, none of which may hide another.
  EXPECT_EQ(vfsregistry::EntryCount(), expected.size());
  for (const Entry& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(OpenAndRead(e.name), e.data);
    EXPECT_EQ(OpenAndRead(Upper(e.name)), e.data);
    EXPECT_EQ(VfsExists(plat::CLowered(e.name).c_str()), 1);
  }
  // Enciphered bytes are stored in whole 8-byte blocks, so 13 bytes of stored data take 16. For
  // plain entries the modulus is 1 and the check holds for any length.
  for (const qva::StoredEntry& s : w.entries()) EXPECT_EQ(s.stored.size() % ((s.flags & kEntryEnciphered) ? 8 : 1), 0u);
}

// Pins the results of OpenArchive: 0 for opened, 1 for a path already open, 3 for a path that
// cannot be read as a file. The result 2, for damage, has the next test.
TEST_F(ArchiveTest, OpenResults) {
  qva::ArchiveWriter w;
  w.Add("a.txt", "alpha", kCodecLzss, false);
  std::string path = Write("Media.qva", w);
  EXPECT_EQ(OpenArchive(nullptr), 3);
  EXPECT_EQ(OpenArchive(dir.file("none.qva").c_str()), 3);
  EXPECT_EQ(OpenArchive(dir.path().c_str()), 3);  // a folder
  EXPECT_EQ(OpenArchive(path.c_str()), 0);
  EXPECT_EQ(OpenArchive(path.c_str()), 1);
  // Open paths are compared without regard to case. Where the file system minds case no such file
  // exists, so the answer has to come from the list of open archives and not from the disk.
  EXPECT_EQ(OpenArchive(dir.file("MEDIA.QVA").c_str()), 1);
  EXPECT_EQ(OpenAndRead("A.TXT"), "alpha");
  qva::ArchiveWriter empty;
  EXPECT_EQ(OpenArchive(Write("empty.qva", empty).c_str()), 0);
  // Neither the repeated opens nor the archive without entries added a name; only "a.txt" is
  // there.
  EXPECT_EQ(vfsregistry::EntryCount(), 1u);
}

// Byte surgery on a valid archive: each damage must give 2 and add nothing.
TEST_F(ArchiveTest, DamagedArchivesAreRejectedWholeWithTwo) {
  qva::ArchiveWriter w;
  w.Add("inside.txt", Mixed(3000, kSeed), kCodecLzhuf, true);
  std::string good;
  ASSERT_TRUE(w.Build(&good));
  // The last 16 bytes are four little-endian words: the directory's offset, its stored size, its
  // decoded size and the end marker, index 0 to 3. The string is taken by value, so the sound
  // archive stays as it is for the next case.
  auto trailerWord = [](std::string s, int index, uint32_t value) {
    gkbytes::StoreLE32(reinterpret_cast<uint8_t*>(s.data()) + s.size() - 16 + 4 * index, value);
    return s;
  };
  auto word = [&](int index) {
    return gkbytes::LoadLE32(reinterpret_cast<const uint8_t*>(good.data()) + good.size() - 16 + 4 * index);
  };
  // Each case is meant to break one rule. 19 bytes is one less than the 4 of the magic plus the 16
  // of the trailer. In the last case the offset drops to 2 and the stored size grows by as much,
  // so their sum still meets the trailer: an offset of 13 with 13 bytes would become 2 with 24,
  // both ending at 26.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one byte appended", good + "x"},
      {"dirOffset off by one", trailerWord(good, 0, word(0) + 1)},
      {"dirStored off by one", trailerWord(good, 1, word(1) - 1)},
      {"end marker", trailerWord(good, 3, 0xDEADBEEE)},
      {"magic", "QVA!" + good.substr(4)},
      {"too short", good.substr(0, 19)},
      {"directory over 64 MiB", trailerWord(good, 2, (64u << 20) + 1)},
      {"directory over 512 x stored", trailerWord(good, 2, word(1) * 512 + 1)},
      {"dirOffset inside the magic", trailerWord(trailerWord(good, 0, 2), 1, word(1) + word(0) - 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same path serves each round, so a rejected archive must not be remembered as open, or
    // the second round would get 1 instead of 2.
    EXPECT_EQ(OpenArchive(WriteRaw("bad.qva", c.bytes).c_str()), 2);
    EXPECT_EQ(vfsregistry::EntryCount(), 0u);
    EXPECT_EQ(VfsExists("inside.txt"), 0);
  }
  // The untouched bytes open and read back, which shows that the edits above caused the rejections
  // and not the archive they started from.
  EXPECT_EQ(OpenArchive(WriteRaw("good.qva", good).c_str()), 0);
  EXPECT_EQ(OpenAndRead("inside.txt"), Mixed(3000, kSeed));
}

TEST_F(ArchiveTest, ALaterArchiveReplacesEarlierNames) {
  qva::ArchiveWriter a, b;
  a.Add("dat/Same.txt", "from a", kCodecStored, false);
  a.Add("dat/only_a.txt", "only a", kCodecLz4, true);
  b.Add("DAT/SAME.TXT", "from b", kCodecLzhuf, false);
  ASSERT_EQ(OpenArchive(Write("a.qva", a).c_str()), 0);
  // Opened before the second archive replaces the name; being stored and plain, its bytes are
  // still to be fetched from the first archive when it is read below.
  VfsFile* early = VfsOpen("dat/same.txt", "rb", nullptr);  // streamed from a
  ASSERT_EQ(OpenArchive(Write("b.qva", b).c_str()), 0);
  EXPECT_EQ(OpenAndRead("DAT/SAME.TXT"), "from b");
  EXPECT_EQ(OpenAndRead("dat/only_a.txt"), "only a");
  EXPECT_EQ(ReadAll(early), "from a");  // an open file keeps its entry
  VfsClose(early);
  // Three records but two names: a replaced name takes over the old entry instead of adding one.
  EXPECT_EQ(vfsregistry::EntryCount(), 2u);
}

// The rules of an entry's reads and seeks hold for every way its bytes arrive.
TEST_F(ArchiveTest, TenByteEntryReadsAndSeeksTheSameWhateverItsForm) {
  const std::string ten = "0123456789";
  qva::ArchiveWriter w;
  // Codec 5 without a cipher behaves as codec 0 does and streams from the archive. The enciphered
  // and the compressed kinds are held decoded in memory.
  const struct {
    const char* name;
    uint32_t codec;
    bool encipher;
  } kinds[] = {{"stored", 0, false}, {"stored5", 5, false}, {"stored_bf", 0, true},
               {"lzss", 1, false},   {"lzhuf_bf", 2, true}, {"lz4", 3, false}};
  for (const auto& k : kinds) w.Add(k.name, ten, k.codec, k.encipher);
  ASSERT_EQ(OpenArchive(Write("ten.qva", w).c_str()), 0);
  VfsAddMemoryFile("memory", ten.data(), ten.size());
  std::vector<std::string> names = {"memory"};
  for (const auto& k : kinds) names.push_back(k.name);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->data == nullptr, name == "stored" || name == "stored5");  // plain stored entries stream
    char buf[16];
    EXPECT_EQ(VfsRead(buf, 16, f), 10u);
    EXPECT_EQ(f->position, 10);
    EXPECT_EQ(VfsGetc(f), -1);
    // Past the end from SEEK_END lands on 0, whereas SEEK_SET past the end, further down, lands on
    // the size. Callers may see either, so both are pinned.
    EXPECT_EQ(VfsSeek(f, 5, SEEK_END), 0);
    EXPECT_EQ(f->position, 0);
    EXPECT_EQ(VfsSeek(f, -3, SEEK_END), 0);
    EXPECT_EQ(VfsGetc(f), '7');
    // Reading '7' left the position at 8, and 8 - 9 = -1.
    EXPECT_EQ(VfsSeek(f, -9, SEEK_CUR), 0);  // below 0 becomes the size
    EXPECT_EQ(f->position, 10);
    EXPECT_EQ(VfsSeek(f, 11, SEEK_SET), 0);
    EXPECT_EQ(f->position, 10);
    EXPECT_EQ(VfsSeek(f, 4, SEEK_SET), 0);
    // Little-endian: '4' is 0x34 and '5' is 0x35, so the value is 0x3534, and the position moves
    // from 4 to 6.
    EXPECT_EQ(VfsReadU16(f), uint32_t('4' | '5' << 8));
    // An unknown origin fails and leaves the position alone, which the tell of 6 on the next line
    // confirms.
    EXPECT_EQ(VfsSeek(f, 1, 7), -1);
    EXPECT_EQ(VfsTell(f), 6);
    EXPECT_EQ(VfsSize(f), 10);
    GKvfslibFuncsIF* vfs = TheVfslibFuncs();
    // The same open file through the function table: Getc moves from 6 to 7, Ungetc takes it back
    // to 6, and ReadUChar reads the same byte again.
    EXPECT_EQ(vfs->Getc(f), '6');
    EXPECT_EQ(vfs->Ungetc('6', f), '6');
    EXPECT_EQ(vfs->Tell(f), 6);
    EXPECT_EQ(vfs->ReadUChar(f), '6');
    EXPECT_EQ(vfs->Eof(f), 0);
    EXPECT_EQ(vfs->Seek(f, 0, SEEK_END), 0);
    EXPECT_EQ(vfs->Eof(f), -1);
    // At the end ReadChar gives 0, not the -1 that VfsGetc gives, so its result alone cannot tell
    // the end from a zero byte; Eof can.
    EXPECT_EQ(vfs->ReadChar(f), 0);
    VfsClose(f);
  }
  // Taken out while the string it was added from still exists.
  VfsRemoveFile("memory");
}

TEST_F(ArchiveTest, EncipheredEntriesUseTheCallersOrTheDefaultKey) {
  const std::string thirteen = "thirteen byte";
  // The first writer gets no key, and its entries must read back when the caller passes none and
  // no default is set.
  qva::ArchiveWriter plainKey, ownKey("K1234567");
  plainKey.Add("t13", thirteen, kCodecStored, true);
  ownKey.Add("own", thirteen, kCodecLzss, true);
  // 13 bytes are padded to two blocks of 8; the read below must still stop at 13 and not hand out
  // the padding.
  ASSERT_EQ(plainKey.entries()[0].stored.size(), 16u);
  ASSERT_EQ(OpenArchive(Write("k1.qva", plainKey).c_str()), 0);
  ASSERT_EQ(OpenArchive(Write("k2.qva", ownKey).c_str()), 0);
  VfsFile* f = VfsOpen("t13", "rb", nullptr);
  ASSERT_NE(f, nullptr);
  char buf[32];
  EXPECT_EQ(VfsRead(buf, sizeof buf, f), 13u);
  EXPECT_EQ(std::string(buf, 13), thirteen);
  VfsClose(f);
  EXPECT_EQ(OpenAndRead("own", "K1234567"), thirteen);
  EXPECT_NE(OpenAndRead("own"), thirteen);  // wrong key: the bytes as deciphered
  VfsSetDefaultKey("K1234567");
  EXPECT_EQ(OpenAndRead("own"), thirteen);
  EXPECT_NE(OpenAndRead("t13"), thirteen);
  // Null does not mean "no key": it brings back the key that was in force before any was set, so
  // "t13" reads again.
  VfsSetDefaultKey(nullptr);
  EXPECT_EQ(OpenAndRead("t13"), thirteen);
}

TEST_F(ArchiveTest, BackslashNamesMissSlashEntriesAndFallThroughToDisk) {
  qva::ArchiveWriter w;
  w.Add("dat/file.txt", "archived", kCodecLzss, false);
  ASSERT_EQ(OpenArchive(Write("m.qva", w).c_str()), 0);
  // The same name with other content on disk, so the text read tells which source answered.
  dir.write("dat/file.txt", "loose");
  // The fallback looks names up relative to the working directory, so the test has to stand in the
  // folder that holds the loose file.
  kestest::ScopedChdir cd(dir.path());
  EXPECT_EQ(OpenAndRead("DAT/FILE.TXT"), "archived");
  EXPECT_EQ(OpenAndRead("dat\\file.txt"), "loose");
  EXPECT_EQ(OpenAndRead("dat\\missing.txt"), "<null>");
}

TEST_F(ArchiveTest, ALostArchiveWarnsOnceAndThenReadsTheDisk) {
  qva::ArchiveWriter w;
  w.Add("lost/one.txt", "archived one", kCodecLzhuf, false);
  w.Add("lost/two.txt", "archived two", kCodecStored, false);
  w.Add("lost/three.txt", "archived three", kCodecStored, false);
  std::string path = Write("gone.qva", w);
  ASSERT_EQ(OpenArchive(path.c_str()), 0);
  dir.write("lost/one.txt", "loose one");
  kestest::ScopedChdir cd(dir.path());
  // Must be opened before the archive is removed: it shows that a file already streaming keeps its
  // bytes, while later opens turn to the disk.
  VfsFile* streaming = VfsOpen("lost/three.txt", "rb", nullptr);
  ASSERT_NE(streaming, nullptr);
  std::filesystem::remove(path);

  // The warning goes to standard output, so the capture has to begin before the first open that
  // finds the archive gone.
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenAndRead("lost/one.txt"), "loose one");
  EXPECT_EQ(OpenAndRead("lost/one.txt"), "loose one");
  EXPECT_EQ(OpenAndRead("LOST/TWO.TXT"), "<null>");
  // The failed open above already dropped the name, so this finds nothing and adds no third
  // warning.
  EXPECT_EQ(VfsExists("lost/two.txt"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string warning = "WARNING: lost " + path + ", using direct file access now.\n";
  EXPECT_EQ(out, warning + warning);  // once for each name opened
  EXPECT_EQ(ReadAll(streaming), "archived three");
  VfsClose(streaming);
}

// Directories made by hand, with the faults a damaged or hostile file has.
TEST_F(ArchiveTest, DirectoryRecordsAreReadDefensively) {
  std::vector<qva::StoredEntry> entries = {
      {"first", 3, kCodecStored, "AAA"},
      {"", 2, kCodecStored, "BB"},  // no name at all: skipped, its bytes still counted
      {"flagged", 3, kCodecStored | kEntryInMemory, "CCC"},
      {"last", 4, kCodecStored, "DDDD"},
  };
  std::string directory = qva::EncodeDirectory(entries);
  // The second record's name length becomes 0 (and its zero byte goes).
  const size_t second = 16 + 6;
  gkbytes::StoreLE32(reinterpret_cast<uint8_t*>(directory.data()) + second, 0);
  // With a name length of 0 the next record must follow the header directly, so the lone zero byte
  // at 22 + 16 = 38 has to go.
  directory.erase(second + 16, 1);
  // Give "last" a name length that leaves out its zero byte.
  size_t lastRecord = directory.size() - (16 + 5);
  gkbytes::StoreLE32(reinterpret_cast<uint8_t*>(directory.data()) + lastRecord, 4);
  directory.pop_back();
  directory += std::string("\x07\x00\x00", 3);  // a trailing record header that does not fit
  std::string bytes = qva::AssembleArchive(entries, directory);
  ASSERT_EQ(OpenArchive(WriteRaw("hand.qva", bytes).c_str()), 0);
  EXPECT_EQ(vfsregistry::EntryCount(), 3u);
  EXPECT_EQ(OpenAndRead("first"), "AAA");
  // Correct only if the nameless record's two bytes were counted: the data starts at 4, "AAA"
  // fills 4 to 6, "BB" 7 and 8, and "CCC" starts at 9.
  EXPECT_EQ(OpenAndRead("flagged"), "CCC");
  EXPECT_EQ(OpenAndRead("last"), "DDDD");

  // Stored bytes that would run into the directory end the walk there.
  std::vector<qva::StoredEntry> overrun = {{"fits", 2, kCodecStored, "ok"}, {"runs", 2, kCodecStored, "no"}};
  std::string dir2 = qva::EncodeDirectory(overrun);
  // The first record takes 16 + 5 bytes and the stored size is the third word of the next, 8 bytes
  // in. The archive still opens, and the names before the bad record stay usable.
  gkbytes::StoreLE32(reinterpret_cast<uint8_t*>(dir2.data()) + 16 + 5 + 8, 4000);
  ASSERT_EQ(OpenArchive(WriteRaw("overrun.qva", qva::AssembleArchive(overrun, dir2)).c_str()), 0);
  EXPECT_EQ(OpenAndRead("fits"), "ok");
  EXPECT_EQ(VfsExists("runs"), 0);
}

TEST_F(ArchiveTest, ImplausibleEntrySizesFailTheOpenNotTheProgram) {
  // An entry may claim up to 512 times its stored bytes plus 64, and at most 1 GiB. With 8 stored
  // bytes 4160 passes and 4161 does not. "huge" stores 4 MiB, which would allow 2 GiB by the
  // ratio, so it is the fixed limit that stops it.
  std::vector<qva::StoredEntry> entries = {
      {"huge", (1u << 30) + 1, kCodecLz4, std::string(4 << 20, '\0')},
      {"ratio", 512 * 8 + 65, kCodecLzss, std::string(8, '\xff')},
      {"edge", 512 * 8 + 64, kCodecLzss, std::string(8, '\0')},
  };
  // Opening the archive succeeds: entry sizes are judged when an entry is opened, so one bad
  // record does not cost the others.
  ASSERT_EQ(OpenArchive(WriteRaw("sizes.qva", qva::AssembleArchive(entries, qva::EncodeDirectory(entries))).c_str()),
            0);
  CapturedLog log;
  EXPECT_EQ(VfsOpen("huge", "rb", nullptr), nullptr);
  EXPECT_EQ(VfsOpen("ratio", "rb", nullptr), nullptr);
  EXPECT_NE(log.text.find("huge"), std::string::npos);
  EXPECT_NE(log.text.find("ratio"), std::string::npos);
  VfsFile* f = VfsOpen("edge", "rb", nullptr);  // garbage in, bytes out: never past the entry
  ASSERT_NE(f, nullptr);
  // The read returns the full 4160 bytes the record claims, though the 8 stored bytes are no real
  // LZSS data.
  EXPECT_EQ(ReadAll(f).size(), 512u * 8 + 64);
  VfsClose(f);
}

TEST_F(ArchiveTest, ClosingTheArchivesForgetsEveryNameButNotOpenFiles) {
  qva::ArchiveWriter w;
  w.Add("keep.txt", "kept", kCodecLzss, true);
  w.Add("stream.txt", "streamed", kCodecStored, false);
  std::string path = Write("close.qva", w);
  ASSERT_EQ(OpenArchive(path.c_str()), 0);
  VfsAddMemoryFile("mem.txt", "memory", 6);
  VfsFile* a = VfsOpen("keep.txt", "rb", nullptr);
  VfsFile* b = VfsOpen("stream.txt", "rb", nullptr);
  VfsFile* c = VfsOpen("mem.txt", "rb", nullptr);
  // Closed with three files open, one decoded in memory, one streaming and one a memory file; each
  // must still read to its end.
  CloseArchives();
  EXPECT_EQ(vfsregistry::EntryCount(), 0u);
  EXPECT_EQ(VfsExists("keep.txt"), 0);
  EXPECT_EQ(ReadAll(a) + ReadAll(b) + ReadAll(c), "keptstreamedmemory");
  VfsClose(a);
  VfsClose(b);
  VfsClose(c);
  EXPECT_EQ(OpenArchive(path.c_str()), 0);  // the path is forgotten too
}

// One stored entry "s" whose record says 2000 bytes but stores 9: the size
// check lets it pass (a compressed entry may grow that much), so the reader
// must stop it at the directory. 42 bytes: magic, the 9 stored bytes, the
// LZHUF-compressed record {2, 2000, 9, 0, "s"} and the trailer.
std::string StoredOverrunArchive() {
  std::string bytes = "QVA nine byte";
  bytes += kestest::FromHex("c74600d73278cc1cac803fff78");
  // The 18 decoded bytes are the 16 of the header and "s" with its zero byte. In all 4 + 9 + 13 +
  // 16 = 42 bytes.
  bytes += kestest::FromHex("0d0000000d00000012000000efbeadde");  // at 13, 13 bytes, 18 decoded, end
  std::vector<qva::StoredEntry> entries = {{"s", 2000, kCodecStored, "nine byte"}};
  // Ties the bytes written out above to the writer's own encoding, so a change of format or
  // compressor shows here first.
  EXPECT_EQ(bytes, qva::AssembleArchive(entries, qva::EncodeDirectory(entries)));
  return bytes;
}

TEST_F(ArchiveTest, AStoredEntryLongerThanItsBytesNeverReadsTheDirectory) {
  const std::string bytes = StoredOverrunArchive();
  ASSERT_EQ(bytes.size(), 42u);
  // The sample kept with the test data must stay equal to the bytes built here.
  EXPECT_EQ(kestest::TestData("repro/archive-stored-overrun.qva"), bytes);
  ASSERT_EQ(OpenArchive(WriteRaw("overrun.qva", bytes).c_str()), 0);
  VfsFile* f = VfsOpen("s", "rb", nullptr);
  ASSERT_NE(f, nullptr);
  // The size reported is the record's, not what can be read: 9 stored bytes allow 9 * 512 + 64 =
  // 4672, so 2000 is accepted. Code that allocates or loops by VfsSize has to expect shorter
  // reads.
  EXPECT_EQ(VfsSize(f), 2000);
  char buf[64];
  EXPECT_EQ(VfsRead(buf, sizeof buf, f), 9u);
  EXPECT_EQ(std::string(buf, 9), "nine byte");
  EXPECT_EQ(VfsRead(buf, sizeof buf, f), 0u);
  EXPECT_EQ(VfsGetc(f), -1);
  EXPECT_TRUE(VfsAtEnd(f));
  EXPECT_EQ(VfsReadU32(f), 0u);
  EXPECT_NE(TheVfslibFuncs()->Eof(f), 0);
  VfsSeek(f, 5, SEEK_SET);
  // A second open of the same entry reads to its end in between; the first file must keep its own
  // position, so that 9 - 5 = 4 bytes are left for it.
  EXPECT_EQ(OpenAndRead("S"), "nine byte");
  EXPECT_EQ(VfsRead(buf, sizeof buf, f), 4u);  // from anywhere inside, up to the directory
  VfsClose(f);

  // Reading on into the next entry's bytes is what such a record asks for.
  std::vector<qva::StoredEntry> two = {{"long", 6, kCodecStored, "abc"}, {"next", 3, kCodecStored, "def"}};
  ASSERT_EQ(OpenArchive(WriteRaw("two.qva", qva::AssembleArchive(two, qva::EncodeDirectory(two))).c_str()), 0);
  EXPECT_EQ(OpenAndRead("long"), "abcdef");
  two[0].size = 7;  // one byte more would be the directory's
  // A new file name, since opening two.qva again would answer 1; the later archive's "long" then
  // replaces the earlier one.
  ASSERT_EQ(OpenArchive(WriteRaw("two7.qva", qva::AssembleArchive(two, qva::EncodeDirectory(two))).c_str()), 0);
  EXPECT_EQ(OpenAndRead("long"), "abcdef");
}

// A damaged or short compressed entry reads as its codec leaves a zeroed
// buffer: what it decoded where it wrote, zeros everywhere else.
TEST_F(ArchiveTest, DamagedCompressedEntriesReadAsDecodedIntoZeros) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::mt19937 rng(kSeed);
  qva::ArchiveWriter w;
  for (uint32_t codec : {1u, 2u, 3u, 4u}) {
    std::string name = std::to_string(codec);
    name += "e";
    ASSERT_TRUE(w.Add(name, Mixed(5000, kSeed + codec), codec, false));
  }
  std::vector<qva::StoredEntry> entries;
  for (const qva::StoredEntry& e : w.entries()) {
    qva::StoredEntry cut = e;  // half the stored bytes
    cut.name = e.name + "cut";
    // Only the bytes are halved; the size still says 5000, so the decoder runs out of input early.
    cut.stored.resize(cut.stored.size() / 2);
    qva::StoredEntry noisy = e;  // bytes flipped here and there
    noisy.name = e.name + "noisy";
    // The mask is 1 to 255, never 0, so each step changes the byte it hits. The generator's fixed
    // seed makes the damage the same in each run.
    for (int k = 0; k < 8; ++k) noisy.stored[rng() % noisy.stored.size()] ^= static_cast<char>(1 + rng() % 255);
    qva::StoredEntry longer = e;  // a size beyond what the bytes hold
    longer.name = e.name + "longer";
    longer.size += 3000;
    for (const qva::StoredEntry& x : {cut, noisy, longer}) entries.push_back(x);
  }
  ASSERT_EQ(OpenArchive(WriteRaw("damaged.qva", qva::AssembleArchive(entries, qva::EncodeDirectory(entries))).c_str()),
            0);
  for (const qva::StoredEntry& e : entries) {
    SCOPED_TRACE(e.name);
    // The expected bytes come from the same decoder run directly on a zeroed buffer. The test
    // therefore checks what the file layer does around the codec, not whether the codec decodes
    // correctly.
    std::string want(e.size, '\0');
    DecodeArchiveBytes(e.flags & kEntryCodecMask, reinterpret_cast<uint8_t*>(want.data()), want.size(),
                       reinterpret_cast<const uint8_t*>(e.stored.data()), e.stored.size());
    EXPECT_EQ(OpenAndRead(e.name), want);
  }
}

// A large coded entry reads the same whichever way its first read comes:
// the whole entry at once, in pieces, a byte, or after a seek; a whole read
// followed by a seek back reads it again. Damaged ones as above.
TEST_F(ArchiveTest, LargeCodedEntriesReadTheSameWhateverTheFirstRead) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  qva::ArchiveWriter w;
  std::vector<std::pair<std::string, std::string>> expected;  // name, bytes
  for (uint32_t codec : {1u, 2u, 3u, 4u})
    for (bool encipher : {false, true}) {
      std::string name = "big" + std::to_string(codec) + (encipher ? "e" : "p");
      std::string data = Mixed(200000 + codec, kSeed + codec);
      ASSERT_TRUE(w.Add(name, data, codec, encipher));
      expected.emplace_back(name, data);
    }
  std::vector<qva::StoredEntry> entries = w.entries();
  // Two entries per codec, plain first: codecs 1 and 2 take places 0 to 3, so place 4 is "big3p".
  // Changing the loops above moves it.
  qva::StoredEntry cut = entries[4];  // LZ4, plain, half its stored bytes
  cut.name = "big3cut";
  cut.stored.resize(cut.stored.size() / 2);
  std::string cutBytes(cut.size, '\0');
  DecodeArchiveBytes(3, reinterpret_cast<uint8_t*>(cutBytes.data()), cutBytes.size(),
                     reinterpret_cast<const uint8_t*>(cut.stored.data()), cut.stored.size());
  // If the cut had lost nothing, the damaged case would merely repeat the sound one.
  ASSERT_NE(cutBytes, expected[4].second);
  entries.push_back(cut);
  expected.emplace_back(cut.name, cutBytes);
  ASSERT_EQ(OpenArchive(WriteRaw("big.qva", qva::AssembleArchive(entries, qva::EncodeDirectory(entries))).c_str()), 0);

  for (const auto& [name, data] : expected) {
    SCOPED_TRACE(name);
    const size_t size = data.size();
    // Ten bytes more than the entry, filled with 'x': the read may ask for all of them but must
    // leave the last ten untouched.
    std::string buf(size + 10, 'x');
    // Whole, then again after a seek back, then a piece after a seek.
    VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VfsRead(buf.data(), buf.size(), f), size);
    EXPECT_EQ(buf.substr(0, size), data);
    EXPECT_EQ(buf.substr(size), std::string(10, 'x'));
    EXPECT_EQ(VfsTell(f), static_cast<int64_t>(size));
    EXPECT_EQ(VfsGetc(f), -1);
    EXPECT_EQ(VfsSeek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(ReadAll(f), data);
    EXPECT_EQ(VfsSeek(f, 1000, SEEK_SET), 0);
    EXPECT_EQ(VfsRead(buf.data(), 10, f), 10u);
    EXPECT_EQ(buf.substr(0, 10), data.substr(1000, 10));
    VfsClose(f);
    // Pieces from the start.
    EXPECT_EQ(OpenAndRead(name), data);
    // A byte first, then the rest asked for at once.
    f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    // Starting with a single byte must not spoil the large read after it, which has to go on at
    // offset 1 and return size - 1 bytes.
    EXPECT_EQ(VfsGetc(f), static_cast<unsigned char>(data[0]));
    EXPECT_EQ(VfsRead(buf.data(), buf.size(), f), size - 1);
    EXPECT_EQ(buf.substr(0, size - 1), data.substr(1));
    VfsClose(f);
    // A seek before the first read: the whole rest asked for.
    f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VfsSeek(f, -5, SEEK_END), 0);
    EXPECT_EQ(VfsRead(buf.data(), buf.size(), f), 5u);
    EXPECT_EQ(buf.substr(0, 5), data.substr(size - 5));
    VfsClose(f);
    // Opened and closed unread.
    EXPECT_EQ(VfsClose(VfsOpen(name.c_str(), "rb", nullptr)), 0);
  }
}

// A reader parsing a whole file gets the same bytes whatever form the file
// takes; bytes already in memory are handed over in place, not copied.
TEST_F(ArchiveTest, WholeFilesReadTheSameInPlaceOrCopied) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::vector<std::pair<std::string, std::string>> expected;  // name, bytes
  qva::ArchiveWriter w;
  for (uint32_t codec : {0u, 1u, 3u})
    for (bool encipher : {false, true})
      for (size_t len : {size_t{13}, size_t{200000}}) {
        std::string name = "whole" + std::to_string(codec) + (encipher ? "e" : "p") + std::to_string(len);
        std::string data = Mixed(len, kSeed + codec + static_cast<uint32_t>(len));
        ASSERT_TRUE(w.Add(name, data, codec, encipher));
        expected.emplace_back(name, data);
      }
  ASSERT_EQ(OpenArchive(Write("whole.qva", w).c_str()), 0);
  expected.emplace_back("wholememory", Mixed(5000, kSeed));
  // 5000 characters live on the heap, so their address holds even when the next emplace_back grows
  // the vector and moves the string.
  VfsAddMemoryFile("wholememory", expected.back().second.data(), expected.back().second.size());
  // The name of this one is the full path that write returns, so it is found on the disk and not
  // in an archive.
  expected.emplace_back(dir.write("wholedisk", Mixed(6000, kSeed + 1)), Mixed(6000, kSeed + 1));

  for (const auto& [name, data] : expected) {
    SCOPED_TRACE(name);
    auto bytes = [](const VfsWholeFile& whole) {
      return std::string(reinterpret_cast<const char*>(whole.Data()), whole.Size());
    };
    VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    // Null for a file that streams; otherwise the address that Data() must hand back unchanged,
    // which proves that nothing was copied.
    const uint8_t* inMemory = f->data;
    {
      // Lives in a block of its own so that it is gone before VfsClose: its pointer may be the
      // open file's own memory.
      const VfsWholeFile whole(f, data.size());
      EXPECT_EQ(bytes(whole), data);
      if (inMemory) {
        EXPECT_EQ(whole.Data(), inMemory);
      }
    }
    VfsClose(f);
    // From a byte in, and asking for more than is left.
    f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VfsGetc(f), static_cast<unsigned char>(data[0]));
    // The temporary lasts until the end of the full expression, long enough for the lambda to copy
    // its bytes into a string.
    EXPECT_EQ(bytes(VfsWholeFile(f, data.size() - 1)), data.substr(1));
    EXPECT_EQ(bytes(VfsWholeFile(f, 0)), "");
    VfsClose(f);
    f = VfsOpen(name.c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    // Asking for 5 bytes too many gives the size actually read, not the size asked for.
    EXPECT_EQ(bytes(VfsWholeFile(f, data.size() + 5)), data);
    VfsClose(f);
  }
  VfsRemoveFile("wholememory");
}

}  // namespace
