// Reading every entry of a 64 MiB archive of mixed codecs (stored, LZSS,
// LZHUF, LZ4, some enciphered) through the file layer, beside reading the
// same bytes from loose files with stdio (time_vs_loose_files).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/vfs.h"
#include "tools/archivewriter.h"

namespace {

constexpr size_t kEntries = 256;
constexpr size_t kEntrySize = 256 << 10;  // 256 x 256 KiB = 64 MiB

std::string EntryBytes(uint32_t seed) {
  static const char* const kWords[] = {"ship ", "station ", "cargo ", "sector ", "pilot ", "<mesh>\n"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(kEntrySize);
  while (out.size() < kEntrySize) {
    uint32_t r = rng();
    if (r % 3) {
      out += kWords[r % 6];
    } else {
      for (int k = 0; k < 16; ++k) out += static_cast<char>(rng() >> 24);
    }
  }
  out.resize(kEntrySize);
  return out;
}

struct Fixture {
  std::string dir;
  std::vector<std::string> names;
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    qva::ArchiveWriter writer;
    const uint32_t codecs[] = {kCodecStored, kCodecLzss, kCodecLzhuf, kCodecLz4};
    for (size_t i = 0; i < kEntries; ++i) {
      std::string name = "data/entry" + std::to_string(i) + ".bin";
      std::string bytes = EntryBytes(static_cast<uint32_t>(i));
      if (!writer.Add(name, bytes, codecs[i % 4], i % 8 >= 6)) std::abort();
      std::filesystem::create_directories(dir + "/loose/data");
      FILE* f = std::fopen((dir + "/loose/" + name).c_str(), "wb");
      if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
      std::fclose(f);
      names.push_back(name);
    }
    if (!writer.Write(dir + "/bench.qva") || OpenArchive((dir + "/bench.qva").c_str()) != 0) std::abort();
  }
  ~Fixture() {
    CloseArchives();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_ReadEveryArchiveEntry(benchmark::State& state) {
  Fixture fx;
  std::vector<char> buffer(64 << 10);
  auto readArchive = [&] {
    for (const std::string& name : fx.names) {
      VfsFile* f = VfsOpen(name.c_str(), "rb", nullptr);
      while (VfsRead(buffer.data(), buffer.size(), f) > 0) benchmark::DoNotOptimize(buffer.data());
      VfsClose(f);
    }
  };
  auto readLoose = [&] {
    for (const std::string& name : fx.names) {
      FILE* f = std::fopen((fx.dir + "/loose/" + name).c_str(), "rb");
      while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) benchmark::DoNotOptimize(buffer.data());
      std::fclose(f);
    }
  };
  kesbench::RunWithRatio(state, "time_vs_loose_files", readArchive, readLoose);
  state.SetBytesProcessed(state.iterations() * kEntries * kEntrySize);
}
BENCHMARK(BM_ReadEveryArchiveEntry)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
