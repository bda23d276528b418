#include "platform/audio/wavedump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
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

bool IsFloat(const AudioOutputFormat& f) { return f.sample == AudioSample::kFloat32; }

// The header before the samples: "RIFF", "WAVE", the format (16-bit PCM, or
// 32-bit IEEE float with its extra size and a "fact" frame count), "data".
std::string Header(const AudioOutputFormat& f, uint64_t dataBytes) {
  const bool isFloat = IsFloat(f);
  const uint32_t blockAlign = f.BytesPerFrame();
  const uint32_t data = static_cast<uint32_t>(dataBytes);
  std::string fmt;
  Put16(fmt, isFloat ? 3 : 1);
  Put16(fmt, f.channels);
  Put32(fmt, f.rate);
  Put32(fmt, f.rate * blockAlign);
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

bool SameFormat(const AudioOutputFormat& a, const AudioOutputFormat& b) {
  return a.sample == b.sample && a.channels == b.channels && a.rate == b.rate;
}

// What lies at the path without following a link: 0 nothing, 1 a regular
// file, -1 anything else.
int KindAt(const std::string& path, struct stat* st = nullptr) {
  struct stat here {};
  if (lstat(path.c_str(), &here) != 0) return errno == ENOENT ? 0 : -1;
  if (st) *st = here;
  return S_ISREG(here.st_mode) ? 1 : -1;
}

float SampleAt(const uint8_t* frame, const AudioOutputFormat& f, uint32_t channel) {
  if (IsFloat(f)) {
    float v;
    std::memcpy(&v, frame + 4 * channel, 4);
    return v;
  }
  int16_t v;
  std::memcpy(&v, frame + 2 * channel, 2);
  return static_cast<float>(v) / 32768.0f;
}

void PutSample(std::vector<uint8_t>& out, const AudioOutputFormat& f, float v) {
  const size_t at = out.size();
  if (IsFloat(f)) {
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
    return;
  }
  // Clamped before the conversion; what is not a number is silence.
  const float scaled = v == v ? std::clamp(v * 32768.0f, -32768.0f, 32767.0f) : 0.0f;
  const auto s = static_cast<int16_t>(scaled);
  out.resize(at + 2);
  std::memcpy(out.data() + at, &s, 2);
}

}  // namespace

WaveDump::~WaveDump() { Close(); }

bool WaveDump::Open(const std::string& name, const AudioOutputFormat& format) {
  if (m_fd >= 0 && name == m_name && StillOurs()) {
    m_in = format;
    // Nothing was taken between the two opens: the rate starts afresh.
    m_previous.clear();
    m_phase = 1.0;
    return true;
  }
  Close();
  return Start(name, format);
}

bool WaveDump::Start(const std::string& name, const AudioOutputFormat& format) {
  if (KindAt(name) < 0) {
    AudioLog("capture: \"%s\" is not a regular file; recording goes on without a dump", name.c_str());
    return false;
  }
  const std::string part = name + ".part";
  // A part file left by an earlier run goes (unlinking never follows a
  // link); anything else of that name stays, and so does the dump.
  const int partKind = KindAt(part);
  if (partKind < 0 || (partKind > 0 && unlink(part.c_str()) != 0 && errno != ENOENT)) {
    AudioLog("capture: \"%s\" is in the way; recording goes on without a dump", part.c_str());
    return false;
  }
  // Made here or not at all: never through a link, never into a file that
  // appeared meanwhile.
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    AudioLog("capture: cannot write \"%s\" (%s); recording goes on without it", part.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  fstat(fd, &st);
  m_fd = fd;
  m_name = name;
  m_atName = false;
  m_device = st.st_dev;
  m_inode = st.st_ino;
  m_file = format;
  m_in = format;
  m_dataBytes = 0;
  m_stopped = false;
  m_previous.clear();
  m_phase = 1.0;
  // The sizes stay 0 until Finish; the format is known now.
  const std::string header = Header(m_file, 0);
  Write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
  return true;
}

bool WaveDump::StillOurs() const {
  struct stat st {};
  const std::string path = m_atName ? m_name : m_name + ".part";
  return KindAt(path, &st) > 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

void WaveDump::Stop(const char* why) {
  if (m_stopped) return;
  m_stopped = true;
  AudioLog("capture: the dump \"%s\" stops: %s", m_name.c_str(), why);
}

void WaveDump::Write(const uint8_t* data, size_t bytes) {
  while (bytes > 0 && !m_stopped) {
    const ssize_t n = write(m_fd, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Stop(n < 0 ? std::strerror(errno) : "the file takes no more");
      return;
    }
    data += n;
    bytes -= static_cast<size_t>(n);
  }
}

void WaveDump::Append(const uint8_t* data, uint32_t frames) {
  if (m_fd < 0 || m_stopped || frames == 0) return;
  if (!SameFormat(m_in, m_file)) {
    AppendConverted(data, frames);
    return;
  }
  const size_t bytes = static_cast<size_t>(frames) * m_file.BytesPerFrame();
  if (m_dataBytes + bytes > kMaxDataBytes) {
    Stop("a WAVE file holds no more");
    return;
  }
  Write(data, bytes);
  if (!m_stopped) m_dataBytes += bytes;
}

void WaveDump::AppendConverted(const uint8_t* data, uint32_t frames) {
  const uint32_t inBytes = m_in.BytesPerFrame();
  const uint32_t channels = m_file.channels;
  // Frame i of the block in the file's channels, i = 0 being the last one
  // taken before it.
  auto take = [&](uint32_t i, std::vector<float>& into) {
    if (i == 0) {
      into = m_previous;
      return;
    }
    const uint8_t* at = data + static_cast<size_t>(i - 1) * inBytes;
    for (uint32_t c = 0; c < channels; ++c) into[c] = SampleAt(at, m_in, std::min(c, m_in.channels - 1));
  };
  if (m_previous.size() != channels) {
    // The first block of an open: its first frame stands before it too.
    m_previous.assign(channels, 0.0f);
    take(1, m_previous);
    m_phase = 1.0;
  }
  m_converted.clear();
  const double step = static_cast<double>(m_in.rate) / m_file.rate;
  std::vector<float> a(channels), b(channels);
  double position = m_phase;
  while (position <= frames) {
    const auto i = static_cast<uint32_t>(position);
    const auto f = static_cast<float>(position - i);
    take(i, a);
    if (i < frames) take(i + 1, b);
    for (uint32_t c = 0; c < channels; ++c)
      PutSample(m_converted, m_file, i < frames ? a[c] + (b[c] - a[c]) * f : a[c]);
    position += step;
  }
  m_phase = position - frames;
  take(frames, m_previous);
  if (m_dataBytes + m_converted.size() > kMaxDataBytes) {
    Stop("a WAVE file holds no more");
    return;
  }
  Write(m_converted.data(), m_converted.size());
  if (!m_stopped) m_dataBytes += m_converted.size();
}

void WaveDump::Finish() {
  if (m_fd < 0) return;
  const std::string header = Header(m_file, m_dataBytes);
  const bool ok = pwrite(m_fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  const std::string part = m_name + ".part";
  if (!ok) {
    AudioLog("capture: the dump \"%s\" could not be completed; it stays as \"%s\"", m_name.c_str(), part.c_str());
    return;
  }
  if (m_atName) return;
  // Only this run's part file is put in place, and it replaces nothing but
  // a regular file.
  if (!StillOurs()) {
    AudioLog("capture: \"%s\" is no longer this run's; the dump is not put in place", part.c_str());
    return;
  }
  if (KindAt(m_name) < 0) {
    AudioLog("capture: \"%s\" is not a regular file; the dump stays as \"%s\"", m_name.c_str(), part.c_str());
    return;
  }
  if (std::rename(part.c_str(), m_name.c_str()) != 0) {
    AudioLog("capture: \"%s\" could not be renamed to \"%s\": %s", part.c_str(), m_name.c_str(), std::strerror(errno));
    return;
  }
  m_atName = true;
}

void WaveDump::Close() {
  if (m_fd < 0) return;
  Finish();
  close(m_fd);
  m_fd = -1;
}

}  // namespace plat::audio
