#pragma once
// The event records a Linux joystick node delivers, applied to the position
// report the node is shown as.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/joystick.h"

namespace plat {

// The report slot an axis of a node drives.
enum class JoystickSlot { kX, kY, kZ, kR, kU, kV, kHatX, kHatY, kNone };

// The slots of a node's axes (by their event codes): the usual code's slot
// when it is free, else the first free one of Z, R, U, V; the first hat
// pair drives the angle; what is left over drives nothing.
std::vector<JoystickSlot> AssignJoystickSlots(const std::vector<uint8_t>& axisCodes);
// The axis id a slot stands for in a device record (X 0, Y 1, Z 2, R 5,
// U 6, V 7), -1 for the hat and unused slots.
int JoystickSlotAxisId(JoystickSlot slot);

class JoystickEventDecoder {
 public:
  // A record is 8 bytes: time (u32), value (s16), type (u8: 1 button, 2 axis,
  // bit 0x80 the initial state), number (u8).
  static constexpr size_t kRecordSize = 8;

  JoystickEventDecoder(const std::vector<uint8_t>& axisCodes, int buttons);
  // Applies whole records; the bytes of a partial one wait for the rest.
  void Feed(const uint8_t* data, size_t size);
  const JoyPositionEx& Position() const { return m_position; }

 private:
  void Apply(int16_t value, uint8_t type, uint8_t number);

  std::vector<JoystickSlot> m_slots;
  int m_buttons;
  int m_hatX = 0, m_hatY = 0;
  uint8_t m_partial[kRecordSize] = {};
  size_t m_partialSize = 0;
  JoyPositionEx m_position;
};

}  // namespace plat
