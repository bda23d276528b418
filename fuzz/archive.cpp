// A resource archive as OpenArchive finds it on disk: its directory read and
// every entry opened through the file layer (each codec, plain or
// enciphered) and read to its end, by blocks, lines and seeks.
#include <cstdio>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "gk/archiveformat.h"
#include "gk/vfs.h"

namespace {

constexpr char kArchive[] = "fuzz.qva";
// Entries opened per input: enough for every seed, bounded for speed.
constexpr size_t kMaxEntries = 32;

void ReadEntry(const char* name) {
  VfsFile* f = VfsOpen(name, "rb", nullptr);
  if (!f) return;
  const int64_t size = VfsSize(f);
  char block[4096];
  while (VfsRead(block, sizeof block, f) > 0) {
  }
  VfsSeek(f, size / 2, SEEK_SET);
  VfsGetc(f);
  VfsSeek(f, -3, SEEK_END);
  VfsReadU32(f);
  VfsSeek(f, 0, SEEK_SET);
  char line[128];
  for (int i = 0; i < 64 && VfsGets(line, sizeof line - 1, f); ++i) {
  }
  VfsClose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ResetFileLayer();
  if (!kesfuzz::WriteDiskFile(kArchive, data, size)) return 0;
  if (OpenArchive(kArchive) != 0) return 0;
  // The names come from the directory as the reader itself reads it.
  std::vector<ArchiveRecord> records;
  std::string reason;
  if (FILE* f = std::fopen(kArchive, "rb")) {
    ReadArchiveDirectory(f, &records, &reason);
    std::fclose(f);
  }
  for (size_t i = 0; i < records.size() && i < kMaxEntries; ++i) ReadEntry(records[i].name.c_str());
  kesfuzz::ResetFileLayer();
  return 0;
}
