/*
 * Creates objects by class id through factories exported by loadable modules. CoCreateInstance
 * checks that the calling thread is initialised, then asks FindFactory, which looks the class up
 * in one process-wide table and loads the module on first use. The table is shared by all threads
 * under its lock, while the initialisation count and model belong to each thread. A thread
 * therefore has to call CoInitializeEx with success before it can create anything.
 */
#include "platform/audio/com.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/audio/audiolog.h"
#include "platform/audio/dsound.h"
#include "platform/audio/journal.h"
#include "platform/audio/wasapi.h"
#include "platform/audio/xaudio2.h"
#include "platform/module.h"

namespace plat {
namespace {

struct ClassEntry {
  sndapi::CLSID clsid;
  std::string module;
  ModuleHandle handle = nullptr;  // loaded on first use, then kept
};

struct ClassTable {
  std::mutex lock;
  std::vector<ClassEntry> entries;
  std::vector<ModuleHandle> loaded;  // every module ever loaded for a class, kept for its objects
};

// The classes whose stand-ins come with the platform layer.
void SetDefaultClasses(ClassTable& table) {
  table.entries.clear();
  table.entries.push_back(ClassEntry{sndapi::CLSID_MMDeviceEnumerator, "mmdevapi.dll", nullptr});
  table.entries.push_back(ClassEntry{sndapi::CLSID_XAudio2, "xaudio2_7.dll", nullptr});
  table.entries.push_back(ClassEntry{sndapi::CLSID_DirectSound8, "dsound.dll", nullptr});
}

// Allocated once and never deleted, so the table can still be used while static objects are
// destroyed at exit. The defaults are filled in before another thread can see it.
ClassTable& TheTable() {
  static auto* table = [] {
    auto* t = new ClassTable();
    SetDefaultClasses(*t);
    return t;
  }();
  return *table;
}

// model means something only while count is above zero.
struct ThreadInit {
  unsigned count = 0;
  sndapi::DWORD model = 0;
};
thread_local ThreadInit t_init;

// The factory of a class, loading its module on first use; null when the
// class is unknown or its module cannot serve it.
ComFactory FindFactory(const sndapi::CLSID& clsid) {
  ClassTable& table = TheTable();
  std::string module;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    for (ClassEntry& e : table.entries) {
      if (e.clsid != clsid) continue;
      if (e.handle) return reinterpret_cast<ComFactory>(FindModuleSymbol(e.handle, kComFactoryExport));
      module = e.module;
      break;
    }
  }
  if (module.empty()) return nullptr;
  // Loaded outside the lock: the module's own start-up may create objects.
  ModuleHandle handle = LoadModule(module);
  if (!handle) {
    AudioLog("class %s: module \"%s\" not loaded: %s", sndapi::GuidText(clsid).c_str(), module.c_str(),
             LastModuleError().c_str());
    return nullptr;
  }
  // The table may have changed while the lock was free. The handle is stored only if the entry
  // still names this module and has no handle yet; two threads loading at once both list theirs in
  // loaded, and the first one stored stays.
  std::lock_guard<std::mutex> guard(table.lock);
  table.loaded.push_back(handle);
  for (ClassEntry& e : table.entries)
    if (e.clsid == clsid && e.module == module && !e.handle) e.handle = handle;
  auto factory = reinterpret_cast<ComFactory>(FindModuleSymbol(handle, kComFactoryExport));
  if (!factory) AudioLog("module \"%s\" exports no %s", module.c_str(), kComFactoryExport);
  return factory;
}

}  // namespace

void RegisterComClass(const sndapi::CLSID& clsid, const std::string& module) {
  ClassTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  for (ClassEntry& e : table.entries) {
    if (e.clsid == clsid) {
      e.module = module;
      // Dropping the handle makes the next creation load the new module; the old handle stays in
      // loaded.
      e.handle = nullptr;
      return;
    }
  }
  table.entries.push_back(ClassEntry{clsid, module, nullptr});
}

bool UnregisterComClass(const sndapi::CLSID& clsid) {
  ClassTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    if (it->clsid == clsid) {
      table.entries.erase(it);
      return true;
    }
  }
  return false;
}

void RestoreComClasses() {
  ClassTable& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // The fresh entries have no handles, so each class goes through LoadModule again on its next
  // use.
  SetDefaultClasses(table);
}

unsigned ComInitCount() { return t_init.count; }

}  // namespace plat

namespace sndapi {

HRESULT CoInitializeEx(void*, DWORD coInit) {
  const auto forced = static_cast<HRESULT>(plat::RecordApiCall("CoInitializeEx", coInit == 0 ? "multithreaded" : "apartment"));
  // A result armed in the journal is returned before the count is touched, so it needs no
  // CoUninitialize.
  if (forced != 0) return forced;
  plat::ThreadInit& init = plat::t_init;
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  // A thread that joined with model 2 and asks for 0 is refused and its count stays. Once the
  // count is back at zero, either model can be chosen.
  if (init.count > 0 && init.model != model) return RPC_E_CHANGED_MODE;
  init.model = model;
  return init.count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  plat::RecordApiCall("CoUninitialize");
  plat::ThreadInit& init = plat::t_init;
  // Without this return the unsigned count would wrap from 0 to its maximum and the thread would
  // pass for initialised.
  if (init.count == 0) {
    plat::AudioLog("CoUninitialize on a thread that is not initialised");
    return;
  }
  --init.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
  const auto forced = static_cast<HRESULT>(plat::RecordApiCall("CoCreateInstance", GuidText(clsid)));
  // Tested before the armed failure, because every later return leaves *object null unless the
  // factory sets it.
  if (!object) return E_POINTER;
  *object = nullptr;
  if (forced != 0) return forced;
  if (plat::t_init.count == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  plat::ComFactory factory = plat::FindFactory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  try {
    return factory(&clsid, &iid, object);
  } catch (...) {
    // A stand-in that lets an exception out is a fault; the caller sees a
    // failure, not the exception.
    *object = nullptr;
    return E_FAIL;
  }
}

// malloc(0) may answer null, which a caller would take for a lack of memory, so at least one byte
// is asked for.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(void* memory) { std::free(memory); }

}  // namespace sndapi
