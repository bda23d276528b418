/*
 * Keeps the process-wide map from names to archive and memory entries, the list of opened archives
 * and the default key, all under one reader-writer lock. Lookups hand out shared pointers, so an
 * entry found stays alive after the lock is released, even if another thread removes its name.
 * Removals move what they drop into locals that die after the lock, which keeps freeing out of the
 * locked section.
 */
#include "gk/vfsregistry.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "gk/blowfish.h"
#include "platform/cnames.h"

namespace {

// What a name maps to; archivePath is null for a memory entry and shared by the entries of one
// archive.
struct Slot {
  std::shared_ptr<ArchiveEntry> entry;
  std::shared_ptr<const std::string> archivePath;
};

struct Registry {
  std::shared_mutex lock;
  std::map<std::string, Slot, plat::CNoCaseLess> entries;
  std::map<std::string, std::shared_ptr<const std::string>, plat::CNoCaseLess> archives;
  ArchiveKey defaultKey{};
  Registry() {
    for (size_t i = 0; i < kArchiveKeySize; ++i) defaultKey[i] = kBlowfishDefaultKey[i];
  }
};

// Lives for the whole process: plug-in threads may still look names up while
// the program shuts down.
Registry& Reg() {
  static Registry* reg = new Registry();
  return *reg;
}

// The caller must hold the lock exclusively, and entry must not be null, as its name is read at
// once.
void InsertLocked(Registry& reg, std::shared_ptr<ArchiveEntry> entry, std::shared_ptr<const std::string> path) {
  Slot slot{std::move(entry), std::move(path)};
  auto it = reg.entries.find(slot.entry->name);
  if (it != reg.entries.end()) {
    it->second = std::move(slot);
  } else {
    // The name is copied first because moving the slot gives away the entry that holds it.
    std::string key = slot.entry->name;
    reg.entries.emplace(std::move(key), std::move(slot));
  }
}

}  // namespace

namespace vfsregistry {

EntryLookup Find(std::string_view name) {
  Registry& reg = Reg();
  std::shared_lock guard(reg.lock);
  EntryLookup result;
  // Read under the same lock as the entry, so the caller gets both from one moment.
  result.defaultKey = reg.defaultKey;
  auto it = reg.entries.find(name);
  if (it != reg.entries.end()) {
    result.entry = it->second.entry;
    result.archivePath = it->second.archivePath;
  }
  return result;
}

bool Contains(std::string_view name) {
  Registry& reg = Reg();
  std::shared_lock guard(reg.lock);
  return reg.entries.find(name) != reg.entries.end();
}

void Insert(std::shared_ptr<ArchiveEntry> entry, std::shared_ptr<const std::string> archivePath) {
  if (!entry) return;
  Registry& reg = Reg();
  std::unique_lock guard(reg.lock);
  InsertLocked(reg, std::move(entry), std::move(archivePath));
}

void InsertAll(const std::vector<std::shared_ptr<ArchiveEntry>>& entries,
               const std::shared_ptr<const std::string>& archivePath) {
  Registry& reg = Reg();
  std::unique_lock guard(reg.lock);
  for (const auto& entry : entries)
    if (entry) InsertLocked(reg, entry, archivePath);
}

void Remove(std::string_view name) {
  Registry& reg = Reg();
  std::shared_ptr<ArchiveEntry> dropped;  // released after the lock
  std::unique_lock guard(reg.lock);
  auto it = reg.entries.find(name);
  if (it == reg.entries.end()) return;
  dropped = std::move(it->second.entry);
  reg.entries.erase(it);
}

bool RemoveIfSame(std::string_view name, const ArchiveEntry* entry) {
  Registry& reg = Reg();
  std::shared_ptr<ArchiveEntry> dropped;
  std::unique_lock guard(reg.lock);
  auto it = reg.entries.find(name);
  // Comparing addresses is enough while the caller holds its own reference: the old entry cannot
  // be freed and its address reused.
  if (it == reg.entries.end() || it->second.entry.get() != entry) return false;
  dropped = std::move(it->second.entry);
  reg.entries.erase(it);
  return true;
}

// Check and insertion share one exclusive section, so of two threads adding the same path only one
// gets a non-null answer.
std::shared_ptr<const std::string> AddArchivePath(std::string_view path) {
  Registry& reg = Reg();
  std::unique_lock guard(reg.lock);
  if (reg.archives.find(path) != reg.archives.end()) return nullptr;
  auto copy = std::make_shared<const std::string>(path);
  reg.archives.emplace(std::string(path), copy);
  return copy;
}

bool HasArchivePath(std::string_view path) {
  Registry& reg = Reg();
  std::shared_lock guard(reg.lock);
  return reg.archives.find(path) != reg.archives.end();
}

void Clear() {
  Registry& reg = Reg();
  // Take over the old contents by swap, so that they are destroyed after the unlock. The default
  // key is kept.
  std::map<std::string, Slot, plat::CNoCaseLess> entries;
  std::map<std::string, std::shared_ptr<const std::string>, plat::CNoCaseLess> archives;
  std::unique_lock guard(reg.lock);
  entries.swap(reg.entries);
  archives.swap(reg.archives);
  guard.unlock();
}

size_t EntryCount() {
  Registry& reg = Reg();
  std::shared_lock guard(reg.lock);
  return reg.entries.size();
}

void SetDefaultKey(const ArchiveKey& key) {
  Registry& reg = Reg();
  std::unique_lock guard(reg.lock);
  reg.defaultKey = key;
}

ArchiveKey DefaultKey() {
  Registry& reg = Reg();
  std::shared_lock guard(reg.lock);
  return reg.defaultKey;
}

}  // namespace vfsregistry
