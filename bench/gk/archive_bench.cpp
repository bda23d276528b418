// Reading one archive entry through the file layer (VfsOpen, VfsRead in
// pieces of 64 KiB to the end, VfsClose), per codec (stored, LZSS, LZHUF, LZ4), with and
// without the cipher, for small (16 KiB), medium (256 KiB) and large (4 MiB)
// entries; and LZ4 entries read whole by one VfsRead, as a loader that
// sizes its buffer by the entry does (BM_ReadEntryWhole). The reference
// opens the archive itself with stdio, reads the entry's stored bytes with
// fread, deciphers them when enciphered and decodes them (liblz4 for LZ4;
// the codec itself for LZSS and LZHUF, which no library has):
// time_vs_fread_decode is ours / that. For a stored entry the reference is
// the plain fread. Each first checks that the entry reads back as written.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/archivecodec.h"
#include "gk/archiveformat.h"
#include "gk/bytes.h"
#include "gk/vfs.h"
#include "tools/archivewriter.h"

namespace {

constexpr size_t kSizes[] = {16 << 10, 256 << 10, 4 << 20};
constexpr size_t kPiece = 64 << 10;  // what a streaming reader asks for at a time
constexpr uint32_t kCodecs[] = {kCodecStored, kCodecLzss, kCodecLzhuf, kCodecLz4};

std::string EntryBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"ship ", "station ", "cargo ", "sector ", "pilot ", "<mesh>\n"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    uint32_t r = rng();
    if (r % 3) {
      out += kWords[r % 6];
    } else {
      for (int k = 0; k < 16; ++k) out += static_cast<char>(rng() >> 24);
    }
  }
  out.resize(size);
  return out;
}

// The seed of an entry's bytes: one per codec, cipher choice and size, in
// the order the fixture writes them.
uint32_t SeedOf(uint32_t codec, bool cipher, size_t size) {
  uint32_t seed = 1;
  for (uint32_t c : kCodecs)
    for (bool b : {false, true})
      for (size_t s : kSizes) {
        if (c == codec && b == cipher && s == size) return seed;
        ++seed;
      }
  std::abort();
}

std::string EntryName(uint32_t codec, bool cipher, size_t size) {
  return "data/" + std::string(qva::CodecName(codec)) + (cipher ? "-bf-" : "-") + std::to_string(size) + ".bin";
}

// One archive holding an entry for every codec, cipher choice and size.
struct Fixture {
  std::string dir, archive;
  std::map<std::string, ArchiveRecord> records;
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    archive = dir + "/bench.qva";
    qva::ArchiveWriter writer;
    for (uint32_t codec : kCodecs)
      for (bool cipher : {false, true})
        for (size_t size : kSizes)
          if (!writer.Add(EntryName(codec, cipher, size), EntryBytes(size, SeedOf(codec, cipher, size)), codec, cipher))
            std::abort();
    if (!writer.Write(archive) || OpenArchive(archive.c_str()) != 0) std::abort();
    FILE* f = std::fopen(archive.c_str(), "rb");
    std::vector<ArchiveRecord> list;
    std::string reason;
    if (!f || !ReadArchiveDirectory(f, &list, &reason)) std::abort();
    std::fclose(f);
    for (ArchiveRecord& r : list) records[r.name] = r;
  }
  ~Fixture() {
    CloseArchives();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// What a program without the file layer would do for the same entry.
void ReadByHand(const std::string& archive, const ArchiveRecord& r, uint32_t codec, bool cipher) {
  FILE* f = std::fopen(archive.c_str(), "rb");
  if (!f || std::fseek(f, static_cast<long>(r.offset), SEEK_SET) != 0) std::abort();
  auto* stored = static_cast<uint8_t*>(std::malloc(r.storedSize));
  if (std::fread(stored, 1, r.storedSize, f) != r.storedSize) std::abort();
  std::fclose(f);
  if (cipher) DecipherArchiveBytes("QXZeMo4t", stored, r.storedSize);
  uint8_t* out = stored;
  if (codec == kCodecLz4) {
    out = static_cast<uint8_t*>(std::malloc(r.size));
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(stored + 4), reinterpret_cast<char*>(out),
                                      static_cast<int>(gkbytes::LoadLE32(stored)), static_cast<int>(r.size));
    if (n != static_cast<int>(r.size)) std::abort();
  } else if (codec != kCodecStored) {
    out = static_cast<uint8_t*>(std::malloc(r.size));
    DecodeArchiveBytes(codec, out, r.size, stored, r.storedSize);
  }
  benchmark::DoNotOptimize(out);
  benchmark::ClobberMemory();
  if (out != stored) std::free(out);
  std::free(stored);
}

// piece: the most one VfsRead asks for.
void BM_ReadEntry(benchmark::State& state, uint32_t codec, bool cipher, size_t size, size_t piece) {
  Fixture& fx = TheFixture();
  const std::string name = EntryName(codec, cipher, size);
  const ArchiveRecord& record = fx.records.at(name);
  std::vector<char> buffer(std::min<size_t>(size, piece));
  // The answer first: the entry's bytes as they were written.
  {
    const std::string expected = EntryBytes(size, SeedOf(codec, cipher, size));
    std::string got;
    VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
    for (size_t n; f && (n = VfsRead(buffer.data(), buffer.size(), f)) > 0;) got.append(buffer.data(), n);
    VfsClose(f);
    if (got != expected) {
      state.SkipWithError("the entry reads back other bytes than were written");
      return;
    }
  }
  kesbench::RunWithRatio(
      state, "time_vs_fread_decode",
      [&] {
        VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
        size_t total = 0;
        for (size_t n; (n = VfsRead(buffer.data(), buffer.size(), f)) > 0; total += n)
          benchmark::DoNotOptimize(buffer.data());
        if (total != size) std::abort();
        VfsClose(f);
      },
      [&] { ReadByHand(fx.archive, record, codec, cipher); });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void Register() {
  for (uint32_t codec : kCodecs)
    for (bool cipher : {false, true})
      for (size_t size : kSizes) {
        // The medium size only where it is a goal: LZ4.
        if (size == kSizes[1] && (codec != kCodecLz4 || cipher)) continue;
        std::string label = std::string("BM_ReadEntry/") + qva::CodecName(codec) + (cipher ? "+cipher/" : "/") +
                            std::to_string(size >> 10) + "KiB";
        auto* b = benchmark::RegisterBenchmark(label.c_str(), BM_ReadEntry, codec, cipher, size, kPiece);
        b->Unit(size > kSizes[0] ? benchmark::kMillisecond : benchmark::kMicrosecond);
      }
  for (size_t size : {kSizes[1], kSizes[2]}) {
    std::string label = "BM_ReadEntryWhole/lz4/" + std::to_string(size >> 10) + "KiB";
    benchmark::RegisterBenchmark(label.c_str(), BM_ReadEntry, kCodecLz4, false, size, size)
        ->Unit(benchmark::kMillisecond);
  }
}

const bool kRegistered = (Register(), true);

}  // namespace
