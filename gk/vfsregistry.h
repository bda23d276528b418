#pragma once
// The entry map of the file layer: names compared without regard to letter
// case (byte by byte otherwise), a later insertion replacing an earlier one,
// and the set of archives opened so far. Lookups share a lock; changes take
// it alone, so a memory file added on the game thread never overlaps a
// lookup on a render or audio thread.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gk/archiveentry.h"

constexpr size_t kArchiveKeySize = 8;
using ArchiveKey = std::array<char, kArchiveKeySize>;

struct EntryLookup {
  std::shared_ptr<ArchiveEntry> entry;             // null when the map lacks the name
  std::shared_ptr<const std::string> archivePath;  // null for memory entries
  ArchiveKey defaultKey{};
};

namespace vfsregistry {

// The entry of name and the default key, taken under the shared lock.
EntryLookup Find(std::string_view name);
bool Contains(std::string_view name);
// Inserts under each entry's own name, in order, replacing an entry of that
// name; one exclusive section for the whole batch.
void Insert(std::shared_ptr<ArchiveEntry> entry, std::shared_ptr<const std::string> archivePath);
void InsertAll(const std::vector<std::shared_ptr<ArchiveEntry>>& entries,
               const std::shared_ptr<const std::string>& archivePath);
void Remove(std::string_view name);
// Removes name only while it still maps to this entry; true when removed.
bool RemoveIfSame(std::string_view name, const ArchiveEntry* entry);
// Records an archive path; null when a path equal but for case is there.
std::shared_ptr<const std::string> AddArchivePath(std::string_view path);
bool HasArchivePath(std::string_view path);
// Drops every name and archive path (open files keep their entries).
void Clear();
size_t EntryCount();

void SetDefaultKey(const ArchiveKey& key);
ArchiveKey DefaultKey();

}  // namespace vfsregistry
