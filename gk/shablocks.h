#pragma once
// The block functions behind SHA-1 and SHA-256: a portable one for every
// machine, and one on the processor's SHA instructions where it has them.
// Sha1Update and Sha256Update pick once, at their first use; the tests and
// benchmarks call each directly.
#include <cstddef>
#include <cstdint>

// Compress count consecutive 64-byte blocks into the hash words.
void Sha1BlocksPortable(uint32_t H[5], const uint8_t* blocks, size_t count);
void Sha256BlocksPortable(uint32_t H[8], const uint8_t* blocks, size_t count);

// True when the processor has the SHA instructions (and the SSE4.1 ones the
// functions below also use); asked of the processor at run time.
bool ShaInstructionsAvailable();
// Only where ShaInstructionsAvailable().
void Sha1BlocksHardware(uint32_t H[5], const uint8_t* blocks, size_t count);
void Sha256BlocksHardware(uint32_t H[8], const uint8_t* blocks, size_t count);
