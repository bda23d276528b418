#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/cnames.h"
#include "platform/joystick.h"

namespace plat {

// A loaded module: a shared object or a built-in symbol table.
struct ModuleRecord {
  void* library = nullptr;                                 // dlopen handle, or null for a table
  std::shared_ptr<const std::vector<ModuleSymbol>> table;  // the symbols of a table module
  std::string tableKey;                                    // lower-case name of a table module
  int references = 0;
};

namespace {

// The Direct3D-shaped layer stands in for both system libraries.
constexpr const char* kDirect3DLayer = "libkd3d11.so";
// The multimedia thread classes.
constexpr const char* kAvrtLayer = "libkavrt.so";
// The shared-mode audio session.
constexpr const char* kMmdevapiLayer = "libkmmdevapi.so";
// The voice-graph audio engine.
constexpr const char* kXAudio2Layer = "libkxaudio2.so";
// The waveOut devices.
constexpr const char* kWaveOutLayer = "libkwaveout.so";
// The DirectSound device.
constexpr const char* kDirectSoundLayer = "libkdsound.so";
// A shared object may answer at load time whether it can work here.
constexpr const char* kUsableProbe = "KesModuleUsable";

struct Builtin {
  std::string sharedObject;                                // empty for a table
  std::shared_ptr<const std::vector<ModuleSymbol>> table;  // null for a shared object
};

struct Loader {
  std::mutex lock;
  std::unordered_map<std::string, Builtin> builtins;  // by lower-case name
  std::unordered_set<ModuleRecord*> live;
};

void SetDefaults(Loader& loader) {
  loader.builtins.clear();
  loader.builtins["d3d11.dll"] = Builtin{kDirect3DLayer, nullptr};
  loader.builtins["dxgi.dll"] = Builtin{kDirect3DLayer, nullptr};
  loader.builtins["avrt.dll"] = Builtin{kAvrtLayer, nullptr};
  loader.builtins["mmdevapi.dll"] = Builtin{kMmdevapiLayer, nullptr};
  loader.builtins["xaudio2_7.dll"] = Builtin{kXAudio2Layer, nullptr};
  loader.builtins["waveout.dll"] = Builtin{kWaveOutLayer, nullptr};
  loader.builtins["dsound.dll"] = Builtin{kDirectSoundLayer, nullptr};
  // The controller functions answer from the joystick table.
  auto pad = std::make_shared<const std::vector<ModuleSymbol>>(
      std::vector<ModuleSymbol>{{"XInputGetState", reinterpret_cast<void*>(&PadGetState)}});
  loader.builtins["xinput1_4.dll"] = Builtin{"", pad};
  auto position = std::make_shared<const std::vector<ModuleSymbol>>(std::vector<ModuleSymbol>{
      {"joyGetPosEx", reinterpret_cast<void*>(&JoyGetPosEx)}, {"joyGetPos", reinterpret_cast<void*>(&JoyGetPos)}});
  loader.builtins["winmm.dll"] = Builtin{"", position};
}

Loader& TheLoader() {
  static auto* loader = [] {
    auto* l = new Loader();
    SetDefaults(*l);
    return l;
  }();
  return *loader;
}

thread_local std::string t_lastError;

// A bare system-library name ("name.dll"): only ever a built-in module.
bool IsSystemLibraryName(const std::string& key) {
  return key.find('/') == std::string::npos && key.size() > 4 && key.compare(key.size() - 4, 4, ".dll") == 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The record of an open library, with one more reference; null when none.
ModuleRecord* Reuse(Loader& loader, void* library) {
  for (ModuleRecord* rec : loader.live) {
    if (rec->library == library) {
      ++rec->references;  // matched by one dlclose in FreeModule
      return rec;
    }
  }
  return nullptr;
}

// Opens a shared object; the first time, asks it whether it can work here.
// Null (with the reason recorded) when it cannot be opened or refuses.
ModuleRecord* OpenLibrary(Loader& loader, const std::string& path, const std::string& name) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    t_lastError = name + ": " + (why ? why : "cannot be opened");
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(loader.lock);
    if (ModuleRecord* rec = Reuse(loader, library)) return rec;
  }
  // Asked outside the lock: the answer may take a while (a device probe) and
  // may itself load modules.
  using Probe = int (*)();
  if (auto probe = reinterpret_cast<Probe>(::dlsym(library, kUsableProbe))) {
    if (probe() == 0) {
      ::dlclose(library);
      t_lastError = name + ": not usable on this machine";
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> guard(loader.lock);
  if (ModuleRecord* rec = Reuse(loader, library)) return rec;
  auto* rec = new ModuleRecord();
  rec->library = library;
  rec->references = 1;
  loader.live.insert(rec);
  return rec;
}

}  // namespace

ModuleHandle LoadModule(const std::string& name) {
  if (name.empty()) {
    t_lastError = "empty module name";
    return nullptr;
  }
  Loader& loader = TheLoader();
  const std::string key = CLowered(name);
  std::string path = name;
  {
    std::lock_guard<std::mutex> guard(loader.lock);
    auto it = loader.builtins.find(key);
    if (it != loader.builtins.end()) {
      if (it->second.table) {
        for (ModuleRecord* rec : loader.live) {
          if (!rec->library && rec->tableKey == key && rec->table == it->second.table) {
            ++rec->references;
            return rec;
          }
        }
        auto* rec = new ModuleRecord();
        rec->table = it->second.table;
        rec->tableKey = key;
        rec->references = 1;
        loader.live.insert(rec);
        return rec;
      }
      const std::string& file = it->second.sharedObject;
      path = file.find('/') != std::string::npos ? file : PlatformLibraryDirectory() + "/" + file;
    } else if (IsSystemLibraryName(key)) {
      // No file of that name is looked for: a system library exists here
      // only as a stand-in.
      t_lastError = name + ": no such system library";
      return nullptr;
    }
  }
  // Opened outside the lock: the library's own start-up may load modules.
  return OpenLibrary(loader, path, name);
}

void* FindModuleSymbol(ModuleHandle module, const char* symbol) {
  if (!module || !symbol) return nullptr;
  Loader& loader = TheLoader();
  void* library = nullptr;
  {
    std::lock_guard<std::mutex> guard(loader.lock);
    if (!loader.live.count(module)) return nullptr;
    if (module->table) {
      for (const ModuleSymbol& s : *module->table) {
        if (s.name == symbol) return s.address;
      }
      return nullptr;
    }
    library = module->library;
  }
  return ::dlsym(library, symbol);
}

bool FreeModule(ModuleHandle module) {
  if (!module) return false;
  Loader& loader = TheLoader();
  void* library = nullptr;
  {
    std::lock_guard<std::mutex> guard(loader.lock);
    if (!loader.live.count(module)) return false;
    library = module->library;
    if (--module->references == 0) {
      loader.live.erase(module);
      delete module;
    }
  }
  if (library) ::dlclose(library);
  return true;
}

std::string LastModuleError() { return t_lastError; }

void RegisterBuiltinModule(const std::string& name, const std::string& sharedObject) {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> guard(loader.lock);
  loader.builtins[CLowered(name)] = Builtin{sharedObject, nullptr};
}

void RegisterBuiltinModule(const std::string& name, std::vector<ModuleSymbol> symbols) {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> guard(loader.lock);
  loader.builtins[CLowered(name)] =
      Builtin{std::string(), std::make_shared<const std::vector<ModuleSymbol>>(std::move(symbols))};
}

bool UnregisterBuiltinModule(const std::string& name) {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> guard(loader.lock);
  return loader.builtins.erase(CLowered(name)) != 0;
}

void RestoreBuiltinModules() {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> guard(loader.lock);
  SetDefaults(loader);
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  return DirectoryOf(path);
}

std::string PlatformLibraryDirectory() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&PlatformLibraryDirectory), &info) == 0 || !info.dli_fname) return ".";
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved)) return DirectoryOf(resolved);
  return DirectoryOf(info.dli_fname);
}

}  // namespace plat
