#pragma once
// The run-length packets of TGA and legacy GTX files: a header byte h, then
// (h & 0x7F) + 1 values, one value repeated when h & 0x80 is set, else that
// many values. Packets fill the values in order and run on across rows; a
// header read past the end of the file counts as 255.
#include <cstdint>

#include "gk/vfs.h"

// read(value) reads one stored value into a 4-byte buffer; store(index,
// value) places value number index. Stops after total values.
template <typename Read, typename Store>
void ReadRunLengthPackets(VfsFile* file, uint64_t total, Read read, Store store) {
  uint8_t value[4] = {};
  uint64_t done = 0;
  while (done < total) {
    const int c = VfsGetc(file);
    const int header = c < 0 ? 255 : c;
    const int run = (header & 0x7F) + 1;
    const bool repeat = (header & 0x80) != 0;
    if (repeat) read(value);
    for (int i = 0; i < run && done < total; ++i, ++done) {
      if (!repeat) read(value);
      store(done, value);
    }
  }
}
