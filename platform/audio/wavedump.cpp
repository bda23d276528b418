#include "platform/audio/wavedump.h"

#include <cerrno>
#include <cstring>

#include "platform/audio/audiolog.h"

namespace plat::audio {
namespace {

// The chunk sizes of a RIFF file are 32-bit.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 64;

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The header before the samples: "RIFF", "WAVE", the format (16-bit PCM, or
// 32-bit IEEE float with its extra size and a "fact" frame count), "data".
std::string Header(bool isFloat, uint32_t channels, uint32_t rate, uint64_t dataBytes) {
  const uint32_t blockAlign = channels * (isFloat ? 4 : 2);
  const uint32_t data = static_cast<uint32_t>(dataBytes);
  std::string fmt;
  Put16(fmt, isFloat ? 3 : 1);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * blockAlign);
  Put16(fmt, blockAlign);
  Put16(fmt, isFloat ? 32 : 16);
  if (isFloat) Put16(fmt, 0);
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt;
  if (isFloat) {
    body += "fact";
    Put32(body, 4);
    Put32(body, data / blockAlign);
  }
  body += "data";
  Put32(body, data);
  std::string out = "RIFF";
  Put32(out, static_cast<uint32_t>(body.size() + dataBytes));
  return out + body;
}

}  // namespace

WaveDump::~WaveDump() { Finish(); }

bool WaveDump::Open(const std::string& name, const AudioOutputFormat& format) {
  Finish();
  const std::string part = name + ".part";
  m_file = std::fopen(part.c_str(), "wb");
  if (!m_file) {
    AudioLog("capture: cannot write \"%s\" (%s); recording goes on without it", part.c_str(), std::strerror(errno));
    return false;
  }
  m_name = name;
  m_float = format.sample == AudioSample::kFloat32;
  m_dataBytes = 0;
  m_stopped = false;
  // The sizes stay 0 until Finish; the channels and rate are known now.
  m_channels = format.channels;
  m_rate = format.rate;
  const std::string header = Header(m_float, m_channels, m_rate, 0);
  if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size() || std::fflush(m_file) != 0) {
    Stop("its header could not be written");
  }
  return true;
}

void WaveDump::Stop(const char* why) {
  if (m_stopped) return;
  m_stopped = true;
  AudioLog("capture: the dump \"%s.part\" stops: %s", m_name.c_str(), why);
}

void WaveDump::Append(const uint8_t* data, size_t bytes) {
  if (!m_file || m_stopped || bytes == 0) return;
  if (m_dataBytes + bytes > kMaxDataBytes) {
    Stop("a WAVE file holds no more");
    return;
  }
  if (std::fwrite(data, 1, bytes, m_file) != bytes || std::fflush(m_file) != 0) {
    Stop(std::strerror(errno));
    return;
  }
  m_dataBytes += bytes;
}

void WaveDump::Finish() {
  if (!m_file) return;
  const std::string header = Header(m_float, m_channels, m_rate, m_dataBytes);
  bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 &&
            std::fwrite(header.data(), 1, header.size(), m_file) == header.size() && std::fflush(m_file) == 0;
  ok = (std::fclose(m_file) == 0) && ok;
  m_file = nullptr;
  const std::string part = m_name + ".part";
  if (!ok) {
    AudioLog("capture: the dump \"%s\" could not be completed; it stays as \"%s\"", m_name.c_str(), part.c_str());
    return;
  }
  if (std::rename(part.c_str(), m_name.c_str()) != 0)
    AudioLog("capture: \"%s\" could not be renamed to \"%s\": %s", part.c_str(), m_name.c_str(), std::strerror(errno));
}

}  // namespace plat::audio
