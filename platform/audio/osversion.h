#pragma once
// The operating-system version the sound plug-ins read to choose their
// paths, in the narrow and wide record forms. It is never the kernel's: the
// answer is 6.2 (build 9200) unless KES_OS_VERSION ("major.minor" or
// "major.minor.build") or a test says otherwise.
#include <cstdint>

#include "platform/audio/comtypes.h"

#pragma GCC visibility push(default)

namespace sndapi {

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
// The extended forms add the service pack, suite and product type.
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

// Fill the record whose size field names one of the forms above; 0 (false)
// for any other size or a null record.
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL GetVersionExW(OSVERSIONINFOW* info);

}  // namespace sndapi

#pragma GCC visibility pop

namespace plat {

struct ReportedVersion {
  uint32_t major = 6;
  uint32_t minor = 2;
  uint32_t build = 9200;
};
// The version answered now.
ReportedVersion ReportedOSVersion();
// Tests: answer this version until cleared.
void SetReportedOSVersion(const ReportedVersion& version);
// Back to KES_OS_VERSION, else 6.2.
void ClearReportedOSVersion();
// Reads "major.minor[.build]"; false (out untouched) for anything else.
bool ParseOSVersionText(const char* text, ReportedVersion* out);

}  // namespace plat
