/*
 * Puts one LZ4 block behind its length and takes it out again; both directions return 0 on
 * failure. Compress writes the block first, past the space for the prefix, and stores the length
 * once the library has reported it. Decompress checks the stored length against the source before
 * the library sees it.
 */
#include "gk/lz4codec.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gk/bytes.h"

namespace {

constexpr size_t kPrefix = 4;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

size_t LZ4::Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) {
  if (!destination || capacity < kPrefix || (!source && sourceLength)) return 0;
  if (sourceLength > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return 0;
  // The high-compression state is large, so it lives on the heap; the deleter frees it on each
  // return path.
  std::unique_ptr<void, FreeDeleter> state(std::malloc(static_cast<size_t>(LZ4_sizeofStateHC())));
  if (!state) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  // The library counts in int, hence the clamp. A capacity of 10 leaves room for a 6-byte block.
  const int room = static_cast<int>(std::min<size_t>(capacity - kPrefix, INT_MAX));
  const int n =
      LZ4_compress_HC_extStateHC(state.get(), static_cast<const char*>(source), reinterpret_cast<char*>(out + kPrefix),
                                 static_cast<int>(sourceLength), room, LZ4HC_CLEVEL_DEFAULT);
  if (n <= 0) return 0;
  gkbytes::StoreLE32(out, static_cast<uint32_t>(n));
  return static_cast<size_t>(n) + kPrefix;
}

size_t LZ4::Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) {
  if (!source || sourceLength < kPrefix || (!destination && destinationLength)) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  const uint32_t n = gkbytes::LoadLE32(in);
  // A 20-byte source admits n from 1 to 16. The subtraction cannot wrap, since shorter sources
  // than the prefix have already been turned away.
  if (n == 0 || n > sourceLength - kPrefix || n > static_cast<uint32_t>(INT_MAX) || destinationLength == 0) return 0;
  const int limit = static_cast<int>(std::min<size_t>(destinationLength, INT_MAX));
  // The partial decoder fills the destination and stops where a plain one
  // would refuse a destination shorter than the block.
  const int got = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(in + kPrefix),
                                              static_cast<char*>(destination), static_cast<int>(n), limit, limit);
  return got > 0 ? static_cast<size_t>(got) : 0;
}
