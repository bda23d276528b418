#pragma once
// What every fuzz target shares: a once-per-process set-up that keeps the
// run quiet, fast and inside a scratch folder of its own, files handed to
// the file layer the way the program finds them, and a cursor that takes
// numbers and pieces from the front of an input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fault.h"

namespace kesfuzz {

// The image side limit the fuzz targets run with: a tiny file may declare a
// huge image, and the run is to spend its time on parsing, not on zeroing.
constexpr int32_t kFuzzImageSide = 2048;
// The login cost cap of the targets that compute login proofs.
constexpr int kFuzzLoginCost = 4;

// Once per process, from LLVMFuzzerInitialize: a new scratch folder (in
// memory where the machine allows) becomes the working directory, removed at
// exit, holding a "config.ini" with the low login cost cap; the console log
// and assertion reports (the readers report malformed input through them
// before refusing it) go nowhere, the image side limit is lowered and the
// clock is frozen. The paths among the arguments (corpus folders and input
// files) are made absolute first, so that they still name what they named.
void Init(int* argc, char*** argv);

// For an input the rig could not run because the machine would not give it
// something of its own (a loopback port, a place in the machine's table of
// open files) while other programs hold them: not a fault of the target, so
// never a crash. Never for the process's own descriptor limit, which only
// the process itself uses up (socketshortage.h). Said on standard
// error the first time for each reason, counted (the count is said at exit),
// and answered as LLVMFuzzerTestOneInput answers an input that is not to
// join the corpus.
int SkipInput(const char* why);

// Ends the run on a fault the rig's own check found: Fault, in fault.h.

// Removes every name from the file layer and forgets every archive, so one
// input never sees what an earlier one left behind.
void ResetFileLayer();

// A memory file of the file layer for the guard's lifetime.
class MemoryFile {
 public:
  MemoryFile(const char* name, const uint8_t* data, size_t size);
  MemoryFile(const char* name, std::string_view data)
      : MemoryFile(name, reinterpret_cast<const uint8_t*>(data.data()), data.size()) {}
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

 private:
  std::string m_name;
};

// Writes a disk file in the scratch folder (replacing it); false on failure.
bool WriteDiskFile(const char* name, const uint8_t* data, size_t size);

// Reads an input from its front. Every take is bounded by what remains and
// gives zeros once the input is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t Remaining() const { return m_size - m_at; }
  bool Empty() const { return m_at == m_size; }
  uint8_t U8();
  uint16_t U16();  // little-endian
  uint32_t U32();  // little-endian
  float F32();     // the bits of a little-endian 32-bit number
  // Up to n bytes from the front.
  std::string_view Take(size_t n);
  // A piece behind a 16-bit little-endian length (cut to what remains).
  std::string_view Piece() { return Take(U16()); }
  // Everything that remains.
  std::string_view Rest() { return Take(Remaining()); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

inline const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace kesfuzz
