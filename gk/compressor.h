#pragma once
// The codec interface of the archive entries. The file layer makes one codec
// per entry it decodes, calls Decompress once with the exact size from the
// directory, and deletes the codec; the archive tool uses Compress.
#include <cstddef>

class Compressor {
 public:
  virtual ~Compressor() = default;

  // Back to the start state: ring of zero bytes, model at its start.
  virtual void Init() = 0;

  // Encodes the whole source; the number of bytes written, or 0 when the
  // destination is too small or the codec fails. Starts from the start state.
  virtual size_t Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) = 0;

  // Goes on decoding into a new destination from where the last Decompress
  // stopped; the source given to it must still be alive. Codecs that cannot
  // resume return 0 (LZSS also reports the call as a broken invariant).
  virtual size_t ContinueDecompress(void* destination, size_t destinationLength) = 0;

  // Decodes from the start state. Writes at most destinationLength bytes and
  // reads at most sourceLength bytes, whatever the input; corrupt input leaves
  // whatever was decoded. Returns the number of bytes written.
  virtual size_t Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) = 0;

  // Decoding that starts from an input length alone, with no source buffer.
  // No codec has an input to read there: all return 0 (LZSS also reports the
  // call as a broken invariant).
  virtual size_t DecompressFromLength(void* destination, size_t destinationLength, size_t sourceLength) = 0;
};
