// The system texts the program reads at start: the os-release file's
// distribution name, the kernel release numbers, the processor lists of
// sysfs, the "key : value" lines of /proc/cpuinfo and /proc/meminfo, and the
// X server's UTF-8 text properties turned into the program's Latin-1, and
// the Windows version the sound plug-ins are told (KES_OS_VERSION).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "platform/audio/osversion.h"
#include "platform/latin1.h"
#include "platform/sysinfo.h"

namespace {

void Fail(const char* what) { kesfuzz::Fault("platform text: %s", what); }

// The keys the program asks for.
constexpr const char* kCpuKeys[] = {"vendor_id", "model name", "cpu family", "model", "stepping"};
constexpr const char* kMemKeys[] = {"MemAvailable", "MemTotal", "SwapFree"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the reader (one byte), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t which = in.U8();
  const std::string text(in.Rest());
  switch (which % 6) {
    case 0:
      if (plat::OSReleaseName(text).size() > 255) Fail("a name longer than 255 characters");
      break;
    case 1: {
      unsigned major = 0, minor = 0, build = 0;
      plat::ParseKernelRelease(text.c_str(), &major, &minor, &build);
      break;
    }
    case 2: {
      uint64_t mask = 0;
      plat::ParseCpuList(text, &mask);
      break;
    }
    case 3:
      for (const char* key : kCpuKeys) plat::CpuInfoNumber(text, key);
      for (const char* key : kMemKeys) plat::MemInfoBytes(text, key);
      break;
    case 5: {
      plat::ReportedVersion version{7, 7, 7};
      const bool read = plat::ParseOSVersionText(text.c_str(), &version);
      if (!read && (version.major != 7 || version.minor != 7 || version.build != 7)) Fail("a refused version was kept");
      break;
    }
    default: {
      const std::string latin1 = plat::Utf8ToLatin1(text);
      if (latin1.size() > text.size()) Fail("Latin-1 longer than its UTF-8");
      // Latin-1 text survives the way to the X server and back.
      if (plat::Utf8ToLatin1(plat::Latin1ToUtf8(text)) != text) Fail("Latin-1 does not come back");
      break;
    }
  }
  return 0;
}
