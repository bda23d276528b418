/*
 * Hands out file bytes in place when memory holds the whole range, and otherwise reads a copy.
 */
#include "gk/vfswholefile.h"

#include "gk/vfs.h"

VfsWholeFile::VfsWholeFile(VfsFile* file, size_t size) {
  if (!file || size == 0) return;
  const uint64_t at = static_cast<uint64_t>(file->position);
  // Subtracting avoids the overflow at + size could have.
  if (file->entry && file->data && at <= file->entry->size && size <= file->entry->size - at) {
    m_data = file->data + at;
    m_size = size;
    return;
  }
  m_owned.reset(new uint8_t[size]);
  m_data = m_owned.get();
  m_size = VfsRead(m_owned.get(), size, file);
}
