#pragma once
// The bytes the process's allocations hold now, for tests that check a
// repeated operation leaves nothing behind: the sanitizer's own count under
// AddressSanitizer (which replaces malloc), else the C library's.
#include <malloc.h>

#include <cstddef>

#include "include/sanitizerbuild.h"

#ifdef KES_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace kestest {

inline size_t HeapBytesInUse() {
#ifdef KES_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace kestest
