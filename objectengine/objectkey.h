#pragma once
// An object's identity: the serial number in the low 16 bits and the owner
// id in the high 16 bits. Serial 0 is never handed out. Keys are printed
// owner first.
#include <cstdint>

using ObjectKey = uint32_t;

constexpr uint16_t KeySerial(ObjectKey key) { return static_cast<uint16_t>(key & 0xFFFF); }
constexpr uint16_t KeyOwner(ObjectKey key) { return static_cast<uint16_t>(key >> 16); }
constexpr ObjectKey MakeObjectKey(uint16_t owner, uint16_t serial) { return (uint32_t{owner} << 16) | serial; }

// The engine's order of objects (stepping, sending, pending parents): by
// serial, then by owner, each unsigned. Comparing these values compares keys
// in that order.
constexpr uint32_t KeyOrder(ObjectKey key) { return (key << 16) | (key >> 16); }
