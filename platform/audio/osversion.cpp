/*
 * Answers version queries from one shared setting. A version forced by a test comes first, then
 * the environment variable, then the defaults of ReportedVersion; both record-filling calls go
 * through ReportedOSVersion, so they agree.
 */
#include "platform/audio/osversion.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/audio/audiolog.h"

namespace plat {
namespace {

struct VersionState {
  std::mutex lock;
  std::optional<ReportedVersion> forced;
};

// Never destroyed, so calls made while the process exits still find a valid lock.
VersionState& TheState() {
  static auto* state = new VersionState();
  return *state;
}

// One number of at most nine digits; advances past it.
bool ReadNumber(const char*& p, uint32_t* out) {
  uint32_t value = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    // Nine digits reach 999999999, which fits 32 bits; ten might not. Leading zeros count too.
    if (++digits > 9) return false;
    value = value * 10 + static_cast<uint32_t>(*p++ - '0');
  }
  if (digits == 0) return false;
  *out = value;
  return true;
}

}  // namespace

bool ParseOSVersionText(const char* text, ReportedVersion* out) {
  if (!text || !out) return false;
  const char* p = text;
  ReportedVersion v;
  // Text without a build means build 0, not the default 9200: "6.1" reads as 6.1.0.
  v.build = 0;
  if (!ReadNumber(p, &v.major) || *p++ != '.' || !ReadNumber(p, &v.minor)) return false;
  if (*p == '.') {
    ++p;
    if (!ReadNumber(p, &v.build)) return false;
  }
  if (*p != '\0') return false;
  *out = v;
  return true;
}

ReportedVersion ReportedOSVersion() {
  {
    VersionState& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.forced) return *s.forced;
  }
  ReportedVersion v;
  const char* text = std::getenv("KES_OS_VERSION");
  if (text && *text && !ParseOSVersionText(text, &v)) {
    AudioLog("KES_OS_VERSION \"%.40s\" is not major.minor[.build]; answering 6.2", text);
    v = ReportedVersion();
  }
  return v;
}

void SetReportedOSVersion(const ReportedVersion& version) {
  VersionState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced = version;
}

void ClearReportedOSVersion() {
  VersionState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced.reset();
}

}  // namespace plat

namespace sndapi {
namespace {

template <class Info, class Ex>
BOOL Fill(Info* info) {
  if (!info) return kFalse;
  const DWORD size = info->dwOSVersionInfoSize;
  // The caller must set the size first; it tells which form the memory can hold.
  if (size != sizeof(Info) && size != sizeof(Ex)) return kFalse;
  const plat::ReportedVersion v = plat::ReportedOSVersion();
  // Clears all but the size field, so the service pack text comes back empty.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(Ex)) static_cast<Ex*>(info)->wProductType = 1;  // a workstation
  return kTrue;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) { return Fill<OSVERSIONINFOA, OSVERSIONINFOEXA>(info); }
BOOL GetVersionExW(OSVERSIONINFOW* info) { return Fill<OSVERSIONINFOW, OSVERSIONINFOEXW>(info); }

}  // namespace sndapi
