/*
 * Gathers facts about the machine from the platform layer and appends them as text to one named
 * log, keeping the system's version and name in two global buffers as well. WriteSystemReport
 * drives the rest: it calls DeleteSysinfoLog before anything else because each later step appends,
 * and it ends with ConnectWmi, whose result it ignores.
 */
#include "gk/sysreport.h"

#include <cstdio>
#include <cstring>

#include "gk/namedlog.h"
#include "platform/sysinfo.h"

char g_os_version_text[256];
char g_os_name_text[256];

namespace {

constexpr const char* kLog = "sysinfo.log";
// The service's answer where it does not exist: "not implemented".
constexpr unsigned kNotImplemented = 0x80004001u;

// Taking the array by reference keeps sizeof at 256; through a plain pointer it would be the
// pointer's size. Longer text is cut to 255 characters and still terminated.
void CopyText(char (&dest)[256], const std::string& text) { std::snprintf(dest, sizeof dest, "%s", text.c_str()); }

void AppendMemoryLines() {
  plat::MemoryStatus m;
  // A failed query leaves out the whole memory block, and the report goes on.
  if (!plat::QueryMemoryStatus(&m)) return;
  constexpr int kWidth = 7;
  auto kb = [](uint64_t bytes) { return static_cast<long long>(bytes / 1024); };
  // The star takes the field width from kWidth, so numbers line up on the right; one longer than 7
  // digits, such as 16777216 KB for 16 GB, widens its line instead of being cut.
  NamedLogAppendf(kLog, "There is  %*ld percent of memory in use.\n", kWidth, static_cast<long>(m.loadPercent));
  NamedLogAppendf(kLog, "There are %*lld total KB of physical memory.\n", kWidth, kb(m.totalPhysical));
  NamedLogAppendf(kLog, "There are %*lld free  KB of physical memory.\n", kWidth, kb(m.availablePhysical));
  NamedLogAppendf(kLog, "There are %*lld total KB of paging file.\n", kWidth, kb(m.totalPageFile));
  NamedLogAppendf(kLog, "There are %*lld free  KB of paging file.\n", kWidth, kb(m.availablePageFile));
  NamedLogAppendf(kLog, "There are %*lld total KB of virtual memory.\n", kWidth, kb(m.totalVirtual));
  NamedLogAppendf(kLog, "There are %*lld free  KB of virtual memory.\n", kWidth, kb(m.availableVirtual));
  NamedLogAppendf(kLog, "There are %*lld free  KB of extended memory.\n", kWidth, kb(m.availableExtendedVirtual));
}

}  // namespace

void FormatOSVersionLine(char* out, size_t size) {
  if (!out || size == 0) return;
  plat::OSVersion v = plat::QueryOSVersion();
  // Version 10.0 build 19045 on platform 2 gives "Windows 10.00.19045 (platform 2) ", with the
  // space kept even when the service pack text is empty.
  std::snprintf(out, size, "Windows %u.%02u.%u (platform %u) %s\n", v.major, v.minor, v.build, v.platformId,
                v.servicePack.c_str());
}

void GetProcessorBrandString(char out[64]) {
  std::memset(out, 0, 64);
  plat::ProcessorBrand(out);
}

void WriteSystemReport() {
  DeleteSysinfoLog();

  plat::OSVersion os = plat::QueryOSVersion();
  char line[512];
  FormatOSVersionLine(line, sizeof line);
  // The finished line goes through "%s" so that a percent sign in it is not read as a format.
  NamedLogAppendf(kLog, "%s", line);
  NamedLogAppendf(kLog, "service pack %u.%u\nsuite mask %u\nproduct type %u\n", os.servicePackMajor,
                  os.servicePackMinor, os.suiteMask, os.productType);
  // Kept for the scripts even though the management query that names the
  // system elsewhere does not exist here.
  CopyText(g_os_version_text, os.version);
  CopyText(g_os_name_text, os.name);

  char brand[64];
  GetProcessorBrandString(brand);
  NamedLogAppendf(kLog, "processor name: %s\n", brand);
  NamedLogAppendf(kLog, "processor vendor: %s\n", plat::ProcessorVendor().c_str());

  plat::ProcessorInfo cpu = plat::QueryProcessorInfo();
  // The mask is cut to its low 32 bits to match %x: with 40 active processors it prints as
  // 0xffffffff, while the processor count is printed uncut.
  NamedLogAppendf(kLog,
                  "processor arch 0x%08x\npage size %u\nactive procmask 0x%08x\nnum processors %u\n"
                  "processor level %u\nprocessor revision 0x%08x\n",
                  cpu.architecture, cpu.pageSize, static_cast<unsigned>(cpu.activeMask & 0xffffffffu),
                  cpu.processorCount, cpu.level, cpu.revision);

  AppendMemoryLines();

  // The operating-system and video-controller queries need the management
  // service, which this system does not have: the report ends here.
  ConnectWmi();
}

int ConnectWmi() {
  std::printf("Failed to initialize COM library. Error code = 0x%x\n", kNotImplemented);
  return 1;
}

void QueryVideoControllers(const char* /*name*/, char* /*out*/) {}
