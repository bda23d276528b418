#pragma once
// A 32-bit hash of byte strings that turns names into identifiers stable from
// run to run and across platforms.
#include <cstddef>
#include <cstdint>

uint32_t HashBytes(const void* data, size_t length, uint32_t seed);
