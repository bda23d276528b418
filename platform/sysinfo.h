#pragma once
// What the machine is: operating-system version, memory, processor
// identification and topology, affinity masks, and thread priority.
//
// The numbers keep the meaning the system report gives them (an operating
// system "major.minor.build" triple, a processor architecture code, memory in
// bytes); where the system has no counterpart the answer is 0 or empty.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct OSVersion {
  unsigned major = 0;  // the kernel release's leading numbers
  unsigned minor = 0;
  unsigned build = 0;
  unsigned platformId = 2;  // the "NT" family code the report has always written
  std::string servicePack;  // none on this system: empty
  unsigned servicePackMajor = 0;
  unsigned servicePackMinor = 0;
  unsigned suiteMask = 0;
  unsigned productType = 1;  // a workstation
  std::string name;          // the distribution's name, e.g. "Debian GNU/Linux 12 (bookworm)"
  std::string version;       // "major.minor.build"
};
OSVersion QueryOSVersion();

// The distribution name of an os-release text (PRETTY_NAME, else NAME), with
// its quotes and escapes undone and cut to 255 characters; empty when the
// text names none.
std::string OSReleaseName(const std::string& text);
// The leading "a.b.c" numbers of a kernel release text such as
// "6.1.0-18-amd64"; missing parts are 0.
void ParseKernelRelease(const char* release, unsigned* major, unsigned* minor, unsigned* build);

// The readers of the system's own text files, each given the file's text.
// A processor list such as "0-3,8,10-11" (sysfs) as a mask of bits 0-63;
// processors beyond 63 are left out. False for text that is not such a list.
bool ParseCpuList(const std::string& text, uint64_t* mask);
// The first value of a "key : value" line (/proc/cpuinfo, /proc/meminfo),
// or empty.
std::string CpuInfoField(const std::string& cpuinfo, const char* key);
// CpuInfoField read as a number (base from its prefix).
uint32_t CpuInfoNumber(const std::string& cpuinfo, const char* key);
// Bytes from a "/proc/meminfo" line ("MemAvailable:  123 kB"), or -1.
int64_t MemInfoBytes(const std::string& meminfo, const char* key);

struct MemoryStatus {
  uint32_t loadPercent = 0;
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalPageFile = 0;  // memory plus swap: what may be committed
  uint64_t availablePageFile = 0;
  uint64_t totalVirtual = 0;  // the process's address space
  uint64_t availableVirtual = 0;
  uint64_t availableExtendedVirtual = 0;
};
bool QueryMemoryStatus(MemoryStatus* out);

struct ProcessorInfo {
  uint32_t architecture = 0;  // 9 x86-64, 12 ARM64, 0 x86, 0xffff unknown
  uint32_t pageSize = 0;
  uint64_t activeMask = 0;  // the online processors, bits 0-63
  uint32_t processorCount = 0;
  uint32_t level = 0;     // the processor family
  uint32_t revision = 0;  // model << 8 | stepping
};
ProcessorInfo QueryProcessorInfo();

// The 12-character vendor text of the processor identification (registers
// b, d, c of leaf 0), empty where there is none.
std::string ProcessorVendor();
// The 48 bytes of the extended identification leaves 0x80000002-4; zeros
// where the processor reports fewer leaves.
void ProcessorBrand(char out[48]);

// One record of the logical-processor information: a core (its processors
// as a mask), a memory node, a cache of a level, or a processor package.
struct ProcessorRelation {
  enum Kind { kCore = 0, kNumaNode = 1, kCache = 2, kPackage = 3 };
  int relationship = kCore;
  uint64_t mask = 0;
  int cacheLevel = 0;
};
// False when the topology cannot be read.
bool QueryProcessorRelations(std::vector<ProcessorRelation>* out);

// The process's allowed processors (whatever the calling thread is pinned
// to) and the online processors, bits 0-63; false (both 0) when they cannot
// be read.
bool QueryAffinityMasks(uint64_t* process, uint64_t* system);

// Raises the calling thread one step above normal; false when refused.
bool RaiseCurrentThreadPriority();

}  // namespace plat
