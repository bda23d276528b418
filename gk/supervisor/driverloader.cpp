// Loading the driver plug-ins and choosing the drivers.
#include "gk/supervisor/driverloader.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/vfslibfuncs.h"
#include "include/gkgl.h"
#include "include/gksounddriver.h"

namespace {

// A descriptor array longer than this is not a driver list.
constexpr int kMaxDescriptors = 256;

// The interface version a driver of each type must have.
int32_t ExpectedVersion(int32_t type) {
  // Only the two listed types have a version of their own; another type gets 0, so its descriptor
  // passes the major version test only with 0.
  switch (type) {
    case kDriverTypeSound:
      return kSoundDriverVersion;
    case kDriverTypeGraphics:
      return kGraphicsDriverVersion;
    default:
      return 0;
  }
}

const char* NameOf(const DriverDescriptor* d) { return d->name ? d->name : "(null)"; }

std::string Join(const std::string& directory, const std::string& file) {
  if (directory.empty()) return file;
  return directory.back() == '/' ? directory + file : directory + "/" + file;
}

// The "*.so" files of a folder, in name order; empty when the folder cannot
// be read.
std::vector<std::string> SharedObjectsIn(const std::string& directory) {
  std::vector<std::string> names;
  // The error-code overloads keep a missing or unreadable folder from throwing: a failed open
  // skips the loop, and a failed step ends it with the names found so far.
  std::error_code ec;
  std::filesystem::directory_iterator it(directory.empty() ? "." : directory, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
    // A separate error code, so that an entry whose type cannot be read is skipped without ending
    // the walk through ec.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    names.push_back(std::move(name));
  }
  // The file system promises no order, and this one becomes the order of m_descriptors, which
  // settles equal priorities.
  std::sort(names.begin(), names.end());
  return names;
}

// A driver's Create under the fault filter: a fault it accepts counts as a
// failed creation.
void* GuardedCreate(const DriverDescriptor* d, GKWindowHandle window) {
  if (!d->Create) return nullptr;
  try {
    return d->Create(window);
  } catch (...) {
    // The filter answers kDriverFaultHandle for this code, so an exception from Create ends as
    // null, just as a missing Create does.
    if (DriverCreateFilter(kCppExceptionCode) == kDriverFaultContinueSearch) throw;
    return nullptr;
  }
}

}  // namespace

bool DriverOutOfMemory(GKGL* driver) {
  const char* why = driver ? driver->Query(kQueryDeviceFailure) : nullptr;
  return why && std::strcmp(why, kDeviceFailureOutOfMemory) == 0;
}

std::string DriverDirectory() { return Join(plat::ProgramDirectory(), "drivers64"); }

DriverHostFuncs* TheDriverHostFuncs() {
  static DriverHostFuncs host;
  return &host;
}

int32_t DriverCreateFilter(uint32_t exceptionCode) {
  switch (exceptionCode) {
    case 0xC0000095:  // integer overflow
    case 0xC0000093:  // floating-point underflow
    case 0xC0000091:  // floating-point overflow
      return kDriverFaultContinueSearch;
    default:
      return kDriverFaultHandle;
  }
}

// The descriptors point into these libraries and the drivers' code lives there too, so the chosen
// drivers must be gone by now. Each list is unloaded last-loaded first.
DriverLoader::~DriverLoader() {
  for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) plat::FreeModule(*it);
  for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) plat::FreeModule(*it);
}

void DriverLoader::LoadDriverDirectory(const char* directory) {
  const std::string folder = directory ? directory : "";
  const std::vector<std::string> names = SharedObjectsIn(folder);
  if (names.empty()) {
    LogPrintfLevel(g_game_log, 1, "Couldn't find driver directory or there were no DLLs in that directory.\n");
    return;
  }
  for (const std::string& name : names) {
    const std::string path = Join(folder, name);
    // The test sees the folder as well: a folder path holding this text would skip every file in
    // it.
    if (path.find("gkvc") != std::string::npos) continue;
    LoadLibraryFile(path.c_str());
  }
}

int32_t DriverLoader::LoadDriverLibrary(const char* path) { return path ? LoadLibraryFile(path) : 0; }

int32_t DriverLoader::LoadLibraryFile(const char* path) {
  if (std::strstr(path, "rastermill")) {
    // The graphics plug-in needs the Direct3D layer; without it the plug-in
    // is not even opened.
    plat::ModuleHandle d3d = plat::LoadModule("d3d11.dll");
    if (!d3d) {
      LogPrintf(g_game_log, "Can't load driver %s because d3d11.dll is not found.\n", path);
      return 0;
    }
    plat::FreeModule(d3d);
  }
  plat::ModuleHandle module = plat::LoadModule(path);
  if (!module) {
    LogPrintf(g_game_log, "Can't load driver %s\n", path);
    return 0;
  }
  auto getDrivers = reinterpret_cast<GetDriversFunc>(plat::FindModuleSymbol(module, "GetDrivers"));
  if (!getDrivers) {
    m_kept.push_back(module);
    return 0;
  }
  DriverDescriptor** drivers = getDrivers();
  if (!drivers) {
    plat::FreeModule(module);
    return 0;
  }
  // Unloading after a count of 0 leaves no dangling pointer: a descriptor enters m_descriptors,
  // and has its Init called, only when it is admitted.
  const int32_t admitted = RegisterDrivers(drivers, module);
  if (admitted > 0)
    m_modules.push_back(module);
  else
    plat::FreeModule(module);
  return admitted;
}

int32_t DriverLoader::RegisterDrivers(DriverDescriptor** drivers, plat::ModuleHandle module) {
  if (!drivers) return 0;
  int32_t admitted = 0;
  for (int i = 0; i < kMaxDescriptors && drivers[i]; ++i) {
    DriverDescriptor* d = drivers[i];
    LogPrintfLevel(g_game_log, 0, "Found driver: \"%s\".  Type %d, Version %d.%d.  Load @0x%08" PRIxPTR "\n", NameOf(d),
                   d->type, d->versionMajor, d->versionMinor, reinterpret_cast<uintptr_t>(module));
    LogPrintfLevel(g_game_log, 0, "Instantiate address: %p\n", reinterpret_cast<void*>(d->Create));
    const int32_t expected = ExpectedVersion(d->type);
    if (d->versionMajor != expected) {
      LogPrintfLevel(g_game_log, 1, " NOTE: \"%s\" is not version %d.\n", NameOf(d), expected);
      continue;
    }
    // The one shared record is refilled before each Init, and every driver is handed the same
    // address.
    DriverHostFuncs* host = TheDriverHostFuncs();
    host->ini = TheIniFuncs();
    host->log = TheLogFuncs();
    host->vfs = TheVfslibFuncs();
    // The kind is the type less one (4 graphics, 0 sound), wrapping like the
    // 32-bit value it is.
    if (d->Init) d->Init(host, static_cast<int32_t>(static_cast<uint32_t>(d->type) - 1u));
    m_descriptors.push_back(d);
    ++admitted;
  }
  return admitted;
}

DriverDescriptor* DriverLoader::FindCandidate(int32_t type, const char* name, bool priorityFloor) const {
  DriverDescriptor* best = nullptr;
  // By priority a graphics driver must beat -100; a tie keeps the earlier.
  int64_t bestPriority = priorityFloor ? -100 : INT64_MIN;
  for (DriverDescriptor* d : m_descriptors) {
    if (d->type != type) continue;
    // A name match ignores priority and the floor, so a named graphics driver at -200 is still
    // found. The first of equal names wins, and the comparison is case-sensitive.
    if (name) {
      if (d->name && std::strcmp(d->name, name) == 0) return d;
      continue;
    }
    // Strictly greater: priorities 10, 20, 20 choose the second. With the floor, a driver at -100
    // is never chosen this way, while without it even one at -500 can be.
    if (d->priority > bestPriority) {
      best = d;
      bestPriority = d->priority;
    }
  }
  return best;
}

void DriverLoader::Remove(DriverDescriptor* descriptor) {
  m_descriptors.erase(std::remove(m_descriptors.begin(), m_descriptors.end(), descriptor), m_descriptors.end());
}

// Two fallbacks share the loop: an unknown name is dropped with no descriptor removed, and a named
// driver that fails is removed and its name dropped. For example, with A at priority 10 and B at
// 20, asking for A creates A first, and B only if A is not valid.
GKGL* DriverLoader::SelectGraphicsDriver(const char* name) {
  const char* wanted = name && *name ? name : nullptr;
  // Every failed try removes a descriptor, so this ends.
  for (size_t tries = 0; tries <= m_descriptors.size() + 1; ++tries) {
    DriverDescriptor* candidate = FindCandidate(kDriverTypeGraphics, wanted, true);
    if (!candidate) {
      if (wanted) {
        wanted = nullptr;
        continue;
      }
      break;
    }
    auto* driver = static_cast<GKGL*>(GuardedCreate(candidate, m_window));
    // Left set on success, so that the owner can find the Destroy that belongs to the returned
    // driver.
    m_graphics = candidate;
    if (driver && driver->IsValid()) return driver;
    m_graphics = nullptr;
    // Asked before Destroy, while the driver still exists. The flag is not cleared here, so it
    // stays true even when a later candidate works.
    if (driver && DriverOutOfMemory(driver)) m_graphicsOutOfMemory = true;
    if (driver && candidate->Destroy) candidate->Destroy(driver);
    // Only the pointer leaves the list; the library stays loaded until the loader goes.
    Remove(candidate);
    wanted = nullptr;
  }
  m_graphics = nullptr;
  return nullptr;
}

// Falls back from name to priority as for graphics, but with no priority floor and no record of
// memory failures.
GKSoundDriver* DriverLoader::SelectSoundDriver(const char* name) {
  const char* wanted = name && *name ? name : nullptr;
  for (size_t tries = 0; tries <= m_descriptors.size() + 1; ++tries) {
    DriverDescriptor* candidate = FindCandidate(kDriverTypeSound, wanted, false);
    if (!candidate) {
      if (wanted) {
        wanted = nullptr;
        continue;
      }
      break;
    }
    // The fault filter guards the sound drivers' creation as well.
    auto* driver = static_cast<GKSoundDriver*>(GuardedCreate(candidate, m_window));
    m_sound = candidate;
    if (driver && driver->IsValid()) return driver;
    m_sound = nullptr;
    if (driver && candidate->Destroy) candidate->Destroy(driver);
    Remove(candidate);
    wanted = nullptr;
  }
  m_sound = nullptr;
  return nullptr;
}
