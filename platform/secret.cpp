#include "platform/secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace plat {

namespace {

// Deeper than the frames that handle a secret (the string routines, the
// sanitizers' interceptors, a register save of a few kilobytes) reach.
constexpr size_t kSpentStack = 64 * 1024;

// Left uninstrumented so that its area lies on the thread's own stack,
// where the spent frames were, and is written without checks of what
// those frames left marked.
__attribute__((noinline, no_sanitize("address"))) void WipeStackBelow() {
  char area[kSpentStack];
  volatile char* byte = area;
  for (size_t i = 0; i < kSpentStack; ++i) byte[i] = 0;
  asm volatile("" : : "r"(area) : "memory");
}

#if defined(__x86_64__)
__attribute__((target("avx"))) void ClearAvxRegisters() { __builtin_ia32_vzeroall(); }

void ClearSseRegisters() {
  asm volatile(
      "pxor %%xmm0, %%xmm0\n pxor %%xmm1, %%xmm1\n pxor %%xmm2, %%xmm2\n pxor %%xmm3, %%xmm3\n"
      "pxor %%xmm4, %%xmm4\n pxor %%xmm5, %%xmm5\n pxor %%xmm6, %%xmm6\n pxor %%xmm7, %%xmm7\n"
      "pxor %%xmm8, %%xmm8\n pxor %%xmm9, %%xmm9\n pxor %%xmm10, %%xmm10\n pxor %%xmm11, %%xmm11\n"
      "pxor %%xmm12, %%xmm12\n pxor %%xmm13, %%xmm13\n pxor %%xmm14, %%xmm14\n pxor %%xmm15, %%xmm15\n"
      :
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15");
}

// The string routines of a machine with AVX-512 work in the upper sixteen
// registers, which vzeroall leaves as they are.
__attribute__((target("avx512f"))) void ClearUpperAvx512Registers() {
  asm volatile(
      "vpxord %%zmm16, %%zmm16, %%zmm16\n vpxord %%zmm17, %%zmm17, %%zmm17\n"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n vpxord %%zmm19, %%zmm19, %%zmm19\n"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n vpxord %%zmm21, %%zmm21, %%zmm21\n"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n vpxord %%zmm23, %%zmm23, %%zmm23\n"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n vpxord %%zmm25, %%zmm25, %%zmm25\n"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n vpxord %%zmm27, %%zmm27, %%zmm27\n"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n vpxord %%zmm29, %%zmm29, %%zmm29\n"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n vpxord %%zmm31, %%zmm31, %%zmm31\n"
      :
      :
      : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27",
        "xmm28", "xmm29", "xmm30", "xmm31");
}
#endif

}  // namespace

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

void WipeSpentCopies() {
  // The registers first: nothing is saved from them while the stack is
  // wiped.
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx")) {
    ClearAvxRegisters();
  } else {
    ClearSseRegisters();
  }
  if (__builtin_cpu_supports("avx512f")) ClearUpperAvx512Registers();
#endif
  WipeStackBelow();
}

}  // namespace plat
