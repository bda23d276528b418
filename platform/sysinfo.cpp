/*
 * Answers questions about the host machine: kernel and distribution, memory, processor identity
 * and topology, affinity, and one change to the calling thread's priority. Most answers start as
 * text from /proc, /sys or /etc, which a bounded reader loads whole and small parsers turn into
 * numbers, masks or names; the rest come from system calls and, on x86, the CPUID instruction. The
 * parsers touch no files, so they work on any text handed to them. Nothing is cached here, so each
 * query reads its sources afresh. Where a source is missing, most queries substitute a fallback
 * instead of failing.
 */
#include "platform/sysinfo.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/threads.h"

namespace plat {

namespace {

constexpr size_t kNameCap = 255;
constexpr size_t kSmallFileCap = 1 << 20;

// A small system file as text; empty when it cannot be read. Bounded, since
// nothing read here is ever large.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string text;
  char buffer[4096];
  while (text.size() < kSmallFileCap) {
    // A short last block sets the stream's fail state but still delivers bytes, so the byte count
    // decides when to stop, not the stream state. Reading to the end also avoids relying on a file
    // size, which /proc reports as 0.
    in.read(buffer, sizeof buffer);
    if (in.gcount() <= 0) break;
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  if (text.size() > kSmallFileCap) text.resize(kSmallFileCap);
  return text;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// A processor list such as "0-3,8,10-11" as a mask of bits 0-63; processors
// beyond 63 are left out. False for text that is not such a list.
bool ParseCpuList(const std::string& text, uint64_t* mask) {
  *mask = 0;
  std::string list = Trimmed(text);
  // Blank text is a failure, so a caller can tell an unreadable file from a valid list.
  if (list.empty()) return false;
  const char* p = list.c_str();
  while (*p) {
    char* end = nullptr;
    // strtoul reports overflow only through errno, so it must be cleared first. One clear serves
    // both ends of a range, because an error in the first number has already returned.
    errno = 0;
    unsigned long first = std::strtoul(p, &end, 10);
    if (end == p || errno) return false;
    unsigned long last = first;
    p = end;
    if (*p == '-') {
      ++p;
      last = std::strtoul(p, &end, 10);
      if (end == p || errno || last < first) return false;
      p = end;
    }
    // The bound of 64 keeps the shift defined and also ends the loop early for a huge range. For
    // "0-3,8,10-11" the mask grows from 0xF to 0x10F to 0xD0F.
    for (unsigned long cpu = first; cpu <= last && cpu < 64; ++cpu) *mask |= uint64_t{1} << cpu;
    if (*p == ',') {
      ++p;
    } else if (*p) {
      return false;
    }
  }
  return true;
}

// The first value of a "key : value" line of /proc/cpuinfo, or empty.
std::string CpuInfoField(const std::string& cpuinfo, const char* key) {
  std::istringstream lines(cpuinfo);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(lines, line)) {
    if (line.compare(0, keyLength, key) != 0) continue;
    size_t colon = line.find(':', keyLength);
    // Only blanks may stand between key and colon. Without this test the key "model" would also
    // match a "model name" line.
    if (colon == std::string::npos || line.find_first_not_of(" \t", keyLength) != colon) continue;
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : Trimmed(line.substr(start));
  }
  return std::string();
}

uint32_t CpuInfoNumber(const std::string& cpuinfo, const char* key) {
  // Base 0 accepts both decimal and 0x-prefixed values. A missing field is empty text and gives 0.
  return static_cast<uint32_t>(std::strtoul(CpuInfoField(cpuinfo, key).c_str(), nullptr, 0));
}

// Bytes from a "/proc/meminfo" line ("MemAvailable:  123 kB"), or -1.
int64_t MemInfoBytes(const std::string& meminfo, const char* key) {
  std::string value = CpuInfoField(meminfo, key);
  if (value.empty()) return -1;
  // A value beyond what bytes can count is as much as they can.
  constexpr unsigned long long kMaxKilobytes = std::numeric_limits<int64_t>::max() / 1024;
  // Conversion stops at the blank before the unit, so "123 kB" gives 123 * 1024 = 125952. Limiting
  // the kilobytes before multiplying keeps the product within int64_t.
  return static_cast<int64_t>(std::min(std::strtoull(value.c_str(), nullptr, 10), kMaxKilobytes)) * 1024;
}

// Picks the display name from os-release text: PRETTY_NAME when it has a value, else NAME, else
// empty. Values may be bare or in single or double quotes, and are cut at 255 characters.
std::string OSReleaseName(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = line.substr(0, eq);
    std::string raw = Trimmed(line.substr(eq + 1));
    std::string value;
    char quote = (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) ? raw[0] : '\0';
    for (size_t i = quote ? 1 : 0; i < raw.size() && value.size() < kNameCap; ++i) {
      char c = raw[i];
      if (quote && c == quote) break;
      // A backslash makes the next character literal, so an escaped quote does not end the value.
      // Inside single quotes it is an ordinary character.
      if (c == '\\' && quote != '\'' && i + 1 < raw.size()) c = raw[++i];
      value.push_back(c);
    }
    // A key that appears twice keeps its last value, as it would if a shell read the file.
    values[key] = value;
  }
  auto found = values.find("PRETTY_NAME");
  if (found == values.end() || found->second.empty()) found = values.find("NAME");
  return found == values.end() ? std::string() : found->second;
}

// Reads up to three dotted numbers and stops at the first thing that does not fit; the parts not
// reached stay 0. "6.8.0-45-generic" gives 6, 8, 0 and "5.15-rc1" gives 5, 15, 0. A null release
// gives all zeros.
void ParseKernelRelease(const char* release, unsigned* major, unsigned* minor, unsigned* build) {
  unsigned parts[3] = {0, 0, 0};
  const char* p = release ? release : "";
  for (unsigned& part : parts) {
    if (*p < '0' || *p > '9') break;
    unsigned long value = 0;
    while (*p >= '0' && *p <= '9') {
      // Once nine significant digits are held, further digits are skipped but still consumed. The
      // value therefore stays at or below 999999999, which fits a 32-bit unsigned.
      if (value < 100000000) value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    part = static_cast<unsigned>(value);
    if (*p != '.') break;
    ++p;
  }
  *major = parts[0];
  *minor = parts[1];
  *build = parts[2];
}

OSVersion QueryOSVersion() {
  OSVersion v;
  utsname names{};
  if (uname(&names) == 0) ParseKernelRelease(names.release, &v.major, &v.minor, &v.build);
  v.version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
  std::string release = ReadSmallFile("/etc/os-release");
  if (release.empty()) release = ReadSmallFile("/usr/lib/os-release");
  v.name = OSReleaseName(release);
  // The structure was zeroed before uname, so a failed call leaves sysname empty and the fixed
  // name is used.
  if (v.name.empty()) v.name = names.sysname[0] ? names.sysname : "Linux";
  return v;
}

bool QueryMemoryStatus(MemoryStatus* out) {
  *out = MemoryStatus();
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return false;
  // The kernel's memory counts are in units of mem_unit bytes; 0 is taken as 1 so that the totals
  // do not vanish.
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  out->totalPhysical = static_cast<uint64_t>(si.totalram) * unit;
  int64_t available = MemInfoBytes(ReadSmallFile("/proc/meminfo"), "MemAvailable");
  // MemAvailable includes cache the kernel could reclaim. Without that line, free plus buffer
  // memory stands in, which is usually a lower figure.
  out->availablePhysical =
      available >= 0 ? static_cast<uint64_t>(available) : (static_cast<uint64_t>(si.freeram) + si.bufferram) * unit;
  // The two figures come from different sources, so this limit is what keeps the unsigned
  // subtraction below from wrapping. With 16 GiB in total and 4 GiB available the load is 75.
  if (out->availablePhysical > out->totalPhysical) out->availablePhysical = out->totalPhysical;
  if (out->totalPhysical) {
    out->loadPercent = static_cast<uint32_t>((out->totalPhysical - out->availablePhysical) * 100 / out->totalPhysical);
  }
  out->totalPageFile = out->totalPhysical + static_cast<uint64_t>(si.totalswap) * unit;
  out->availablePageFile = out->availablePhysical + static_cast<uint64_t>(si.freeswap) * unit;

  // The address space: the process limit when there is one, else the user
  // half of a 48-bit address space.
  uint64_t total = uint64_t{1} << 47;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) total = limit.rlim_cur;
  out->totalVirtual = total;
  unsigned long long pages = 0;
  // The first number in statm is the process's whole virtual size in pages. If it cannot be read,
  // usage counts as 0 and the full address space is reported as available.
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const uint64_t used = static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  out->availableVirtual = used < total ? total - used : 0;
  return true;
}

ProcessorInfo QueryProcessorInfo() {
  ProcessorInfo info;
#if defined(__x86_64__)
  info.architecture = 9;
#elif defined(__aarch64__)
  info.architecture = 12;
#elif defined(__i386__)
  info.architecture = 0;
#else
  info.architecture = 0xffff;
#endif
  long page = sysconf(_SC_PAGESIZE);
  info.pageSize = page > 0 ? static_cast<uint32_t>(page) : 0;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  info.processorCount = online > 0 ? static_cast<uint32_t>(online) : 1;
  uint64_t process = 0;
  // Only the system mask is kept; the process mask is required by the call and then dropped.
  QueryAffinityMasks(&process, &info.activeMask);
  std::string cpuinfo = ReadSmallFile("/proc/cpuinfo");
  info.level = CpuInfoNumber(cpuinfo, "cpu family");
  // Model goes in the high byte and stepping in the low one, each cut to 8 bits: model 158 with
  // stepping 10 gives 0x9E0A. Both come from the first processor listed in cpuinfo.
  info.revision = (CpuInfoNumber(cpuinfo, "model") & 0xff) << 8 | (CpuInfoNumber(cpuinfo, "stepping") & 0xff);
  return info;
}

std::string ProcessorVendor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    // CPUID leaf 0 spreads the twelve characters over EBX, EDX and ECX in that order. They carry
    // no terminator, so the string is built with an explicit length.
    char text[12];
    std::memcpy(text, &b, 4);
    std::memcpy(text + 4, &d, 4);
    std::memcpy(text + 8, &c, 4);
    return std::string(text, 12);
  }
#endif
  return CpuInfoField(ReadSmallFile("/proc/cpuinfo"), "vendor_id").substr(0, 12);
}

void ProcessorBrand(char out[48]) {
  std::memset(out, 0, 48);
#if defined(__x86_64__) || defined(__i386__)
  // Gives 0 when the extended leaves are not supported; the loop then never runs and the buffer
  // stays all zeros.
  const unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
  for (unsigned leaf = 0x80000002u; leaf <= 0x80000004u && leaf <= highest; ++leaf) {
    unsigned regs[4] = {0, 0, 0, 0};
    __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
    std::memcpy(out + (leaf - 0x80000002u) * 16, regs, 16);
  }
#else
  // Cutting at 47 characters leaves the last zero byte in place as terminator.
  std::string name = CpuInfoField(ReadSmallFile("/proc/cpuinfo"), "model name").substr(0, 47);
  std::memcpy(out, name.data(), name.size());
#endif
}

// Lists cores, then NUMA nodes, caches and packages. Each processor reports the units it belongs
// to, so the sets reduce repeated reports to one entry per unit. Fails, with the list empty, only
// when the online list cannot be parsed; processors beyond 63 are not visited.
bool QueryProcessorRelations(std::vector<ProcessorRelation>* out) {
  out->clear();
  const std::string base = "/sys/devices/system/cpu/";
  uint64_t online = 0;
  if (!ParseCpuList(ReadSmallFile(base + "online"), &online)) return false;

  std::set<uint64_t> cores;
  std::set<std::string> packages;
  std::set<std::tuple<int, std::string, std::string>> caches;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (!(online >> cpu & 1)) continue;
    const std::string dir = base + "cpu" + std::to_string(cpu) + "/";
    uint64_t siblings = 0;
    if (!ParseCpuList(ReadSmallFile(dir + "topology/thread_siblings_list"), &siblings)) {
      // Without readable topology the processor counts as a core of its own.
      siblings = uint64_t{1} << cpu;
    }
    // Siblings report the same mask: if processors 0 and 4 share a core, both insert 0x11 and one
    // core results.
    cores.insert(siblings);
    packages.insert(Trimmed(ReadSmallFile(dir + "topology/physical_package_id")));
    for (int index = 0; index < 16; ++index) {
      const std::string cache = dir + "cache/index" + std::to_string(index) + "/";
      std::string level = Trimmed(ReadSmallFile(cache + "level"));
      if (level.empty()) break;
      // Type is part of the key because first-level data and instruction caches can share both
      // level and processor list.
      caches.emplace(std::atoi(level.c_str()), Trimmed(ReadSmallFile(cache + "type")),
                     Trimmed(ReadSmallFile(cache + "shared_cpu_list")));
    }
  }
  for (uint64_t mask : cores) out->push_back({ProcessorRelation::kCore, mask, 0});
  int nodes = 0;
  for (int node = 0; node < 1024; ++node) {
    uint64_t mask = 0;
    std::string list = ReadSmallFile("/sys/devices/system/node/node" + std::to_string(node) + "/cpulist");
    // Node numbers may have gaps, so a missing one is skipped and the search goes on.
    if (list.empty()) continue;
    ParseCpuList(list, &mask);
    out->push_back({ProcessorRelation::kNumaNode, mask, 0});
    ++nodes;
  }
  if (nodes == 0) out->push_back({ProcessorRelation::kNumaNode, online, 0});
  for (const auto& cache : caches) {
    uint64_t mask = 0;
    ParseCpuList(std::get<2>(cache), &mask);
    out->push_back({ProcessorRelation::kCache, mask, std::get<0>(cache)});
  }
  // Package entries carry no mask; only their number tells. An unreadable id enters the set as
  // empty text, so any processor visited yields at least one package.
  for (size_t i = 0; i < packages.size(); ++i) out->push_back({ProcessorRelation::kPackage, 0, 0});
  return true;
}

bool QueryAffinityMasks(uint64_t* process, uint64_t* system) {
  *process = 0;
  *system = 0;
  // The process's, not the calling thread's, which may be pinned.
  const cpu_set_t& set = ProcessProcessors();
  uint64_t allowed = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed |= uint64_t{1} << cpu;
  }
  uint64_t online = 0;
  if (!ParseCpuList(ReadSmallFile("/sys/devices/system/cpu/online"), &online)) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // Sets one low bit per processor, so 8 gives 0xFF. A count of 64 or more is handled apart
    // because shifting a 64-bit value by 64 is undefined.
    online = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << (count > 0 ? count : 1)) - 1;
  }
  *process = allowed;
  *system = online | allowed;
  return true;
}

bool RaiseCurrentThreadPriority() {
  const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
  // -1 is a legitimate nice value, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, thread);
  if (nice == -1 && errno != 0) return false;
  // A lower nice value means a higher priority, so this is one step up. Linux applies it to the
  // single thread whose id is given, and refuses it without the needed privilege or resource
  // limit, which gives false.
  return setpriority(PRIO_PROCESS, thread, nice - 1) == 0;
}

}  // namespace plat
