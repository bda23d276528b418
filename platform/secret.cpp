#include "platform/secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace plat {

SecretText::~SecretText() { Wipe(); }

const char* SecretText::Keep(const char* text, size_t maxLength) {
  Wipe();
  if (!text) return nullptr;
  const size_t length = strnlen(text, maxLength);
  const long page = ::sysconf(_SC_PAGESIZE);
  const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
  const size_t size = (length + 1 + pageSize - 1) / pageSize * pageSize;
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  m_pages = pages;
  m_size = size;
  // Marked before the secret is written: a dump taken at any moment after
  // holds none of it. Both marks are best effort (a locked-memory limit may
  // refuse the lock); the copy is kept either way.
  m_outOfDumps = ::madvise(pages, size, MADV_DONTDUMP) == 0;
  m_locked = ::mlock(pages, size) == 0;
  std::memcpy(pages, text, length);
  static_cast<char*>(pages)[length] = '\0';
  return static_cast<const char*>(pages);
}

void SecretText::Wipe() {
  if (!m_pages) return;
  explicit_bzero(m_pages, m_size);
  if (m_locked) ::munlock(m_pages, m_size);
  ::munmap(m_pages, m_size);
  m_pages = nullptr;
  m_size = 0;
  m_locked = false;
  m_outOfDumps = false;
}

}  // namespace plat
