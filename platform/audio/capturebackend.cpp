/*
 * Keeps the frames it is handed in memory, and in a dump file too when one could be opened. Write
 * turns frames into bytes, offers them to the record, then to the dump, and answers true either
 * way, so a full record does not count as lost sound. The record is a list of fixed-size chunks
 * behind one mutex, so it can be copied while the pump appends.
 */
#include <algorithm>

#include "platform/audio/backend.h"
#include "platform/audio/audiolog.h"
#include "platform/audio/wavedump.h"

namespace plat::audio {
namespace {

// What the record keeps in memory; a longer run goes on in the dump file.
constexpr size_t kRecordCap = size_t{64} << 20;

class CaptureBackend : public Backend {
 public:
  CaptureBackend(const AudioOutputFormat& format, CaptureRecord* record, WaveDump* dump, const std::string& dumpName)
      : m_record(record), m_bytesPerFrame(format.BytesPerFrame()) {
    // m_dump stays null when no name is given or the open fails; Write and Close then skip the
    // dump.
    if (!dumpName.empty() && dump->Open(dumpName, format)) m_dump = dump;
  }
  const char* Name() const override { return "capture"; }
  bool Write(const uint8_t* data, uint32_t frames) override {
    const size_t bytes = static_cast<size_t>(frames) * m_bytesPerFrame;
    // m_full lets the log line out once, however many blocks are refused later.
    if (!m_record->Append(data, bytes) && !m_full) {
      m_full = true;
      AudioLog("capture: the record is full (%zu MiB); later frames are only counted%s", kRecordCap >> 20,
               m_dump ? " and dumped" : "");
    }
    if (m_dump) m_dump->Append(data, frames);
    return true;
  }
  void Close() override {
    if (m_dump) m_dump->Finish();
  }

 private:
  CaptureRecord* m_record;
  uint32_t m_bytesPerFrame;
  WaveDump* m_dump = nullptr;
  bool m_full = false;
};

}  // namespace

void CaptureRecord::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_chunks.clear();
  m_chunks.shrink_to_fit();
  m_size = 0;
}

bool CaptureRecord::Append(const uint8_t* data, size_t bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A block that would pass the cap is refused whole, so the record holds no part of it.
  if (m_size + bytes > kRecordCap) return false;
  m_size += bytes;
  while (bytes > 0) {
    if (m_chunks.empty() || m_chunks.back().size() == kChunkBytes) {
      m_chunks.emplace_back();
      m_chunks.back().reserve(kChunkBytes);
    }
    std::vector<uint8_t>& chunk = m_chunks.back();
    // With 1,048,000 bytes in the last chunk, a block of 4,096 puts 576 there and 3,520 into a new
    // chunk.
    const size_t take = std::min(bytes, kChunkBytes - chunk.size());
    chunk.insert(chunk.end(), data, data + take);
    data += take;
    bytes -= take;
  }
  return true;
}

std::vector<uint8_t> CaptureRecord::Copy() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<uint8_t> bytes;
  bytes.reserve(m_size);
  for (const std::vector<uint8_t>& chunk : m_chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return bytes;
}

std::unique_ptr<Backend> MakeCaptureBackend(const AudioOutputFormat& format, CaptureRecord* record, WaveDump* dump,
                                            const std::string& dumpName) {
  return std::make_unique<CaptureBackend>(format, record, dump, dumpName);
}

}  // namespace plat::audio
