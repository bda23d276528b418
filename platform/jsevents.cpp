/*
 * Turns the byte stream of a joystick node into one running position report. The constructor fixes
 * which report slot each axis index drives; Feed then cuts the bytes into records and passes them
 * to Apply, which updates the matching field. Fields keep their last value between events, and
 * nothing here locks.
 */
#include "platform/jsevents.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

constexpr uint8_t kButtonEvent = 1;
constexpr uint8_t kAxisEvent = 2;
constexpr uint8_t kInitialEvent = 0x80;
constexpr uint8_t kHat0X = 0x10;
constexpr uint8_t kHat0Y = 0x11;

JoystickSlot UsualSlot(uint8_t code) {
  switch (code) {
    case 0x00:
      return JoystickSlot::kX;
    case 0x01:
      return JoystickSlot::kY;
    case 0x02:
    case 0x06:  // throttle
      return JoystickSlot::kZ;
    case 0x05:
    case 0x07:  // rudder
      return JoystickSlot::kR;
    case 0x03:
      return JoystickSlot::kU;
    case 0x04:
      return JoystickSlot::kV;
    default:
      return JoystickSlot::kNone;
  }
}

// Shifts the signed range to an unsigned one: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
uint32_t ToPosition(int value) { return static_cast<uint32_t>(std::clamp(value + 32768, 0, 65535)); }

// Hundredths of a degree clockwise from up; 0xFFFF centred.
uint32_t HatAngle(int x, int y) {
  const int dx = x < 0 ? -1 : (x > 0 ? 1 : 0);
  const int dy = y < 0 ? -1 : (y > 0 ? 1 : 0);
  static const uint32_t kAngles[3][3] = {
      {31500, 0, 4500},       // up-left, up, up-right
      {27000, 0xFFFF, 9000},  // left, centred, right
      {22500, 18000, 13500},  // down-left, down, down-right
  };
  // The signs run from -1 to 1, so adding 1 makes them indexes: x 32767 with y 0 picks row 1,
  // column 2, which is 9000.
  return kAngles[dy + 1][dx + 1];
}

}  // namespace

std::vector<JoystickSlot> AssignJoystickSlots(const std::vector<uint8_t>& axisCodes) {
  std::vector<JoystickSlot> slots(axisCodes.size(), JoystickSlot::kNone);
  bool taken[8] = {};
  // Usual slots are handed out before any substitute, so an odd axis early in the list cannot take
  // a later one's slot. Codes 0x02, 0x05, 0x06 get Z, R and, as Z is taken, U in the second pass.
  for (size_t i = 0; i < axisCodes.size(); ++i) {
    JoystickSlot slot = UsualSlot(axisCodes[i]);
    if (axisCodes[i] == kHat0X) slot = JoystickSlot::kHatX;
    if (axisCodes[i] == kHat0Y) slot = JoystickSlot::kHatY;
    if (slot != JoystickSlot::kNone && !taken[static_cast<int>(slot)]) {
      taken[static_cast<int>(slot)] = true;
      slots[i] = slot;
    }
  }
  for (size_t i = 0; i < axisCodes.size(); ++i) {
    // A hat axis left without a slot stays at kNone rather than posing as an ordinary axis.
    if (slots[i] != JoystickSlot::kNone || (axisCodes[i] >= kHat0X && axisCodes[i] <= 0x17)) continue;
    for (JoystickSlot free : {JoystickSlot::kZ, JoystickSlot::kR, JoystickSlot::kU, JoystickSlot::kV}) {
      if (!taken[static_cast<int>(free)]) {
        taken[static_cast<int>(free)] = true;
        slots[i] = free;
        break;
      }
    }
  }
  return slots;
}

int JoystickSlotAxisId(JoystickSlot slot) {
  switch (slot) {
    case JoystickSlot::kX:
      return 0;
    case JoystickSlot::kY:
      return 1;
    case JoystickSlot::kZ:
      return 2;
    case JoystickSlot::kR:
      return 5;
    case JoystickSlot::kU:
      return 6;
    case JoystickSlot::kV:
      return 7;
    default:
      return -1;
  }
}

JoystickEventDecoder::JoystickEventDecoder(const std::vector<uint8_t>& axisCodes, int buttons)
    : m_slots(AssignJoystickSlots(axisCodes)), m_buttons(std::clamp(buttons, 0, kMaxJoystickButtons)) {
  m_position.buttonNumber = 0;
}

void JoystickEventDecoder::Feed(const uint8_t* data, size_t size) {
  while (size > 0) {
    // Copies no further than the end of the current record. With 5 bytes held and 11 arriving, 3
    // complete the first record and 8 fill the next.
    const size_t take = std::min(size, kRecordSize - m_partialSize);
    std::memcpy(m_partial + m_partialSize, data, take);
    m_partialSize += take;
    data += take;
    size -= take;
    if (m_partialSize < kRecordSize) return;
    m_partialSize = 0;
    int16_t value = 0;
    std::memcpy(&value, m_partial + 4, sizeof value);
    Apply(value, m_partial[6], m_partial[7]);
  }
}

void JoystickEventDecoder::Apply(int16_t value, uint8_t type, uint8_t number) {
  // Dropping the flag lets the initial state take the same path as later changes.
  type = static_cast<uint8_t>(type & ~kInitialEvent);
  if (type == kButtonEvent) {
    if (number >= m_buttons) return;
    const uint32_t bit = 1u << number;
    m_position.buttons = value ? (m_position.buttons | bit) : (m_position.buttons & ~bit);
    uint32_t held = 0;
    // Each round clears the lowest set bit, so binary 1010 becomes 1000, then 0, and the count is
    // 2.
    for (uint32_t b = m_position.buttons; b; b &= b - 1) ++held;
    m_position.buttonNumber = held;
    return;
  }
  if (type != kAxisEvent || number >= m_slots.size()) return;
  switch (m_slots[number]) {
    case JoystickSlot::kX:
      m_position.x = ToPosition(value);
      break;
    case JoystickSlot::kY:
      m_position.y = ToPosition(value);
      break;
    case JoystickSlot::kZ:
      m_position.z = ToPosition(value);
      break;
    case JoystickSlot::kR:
      m_position.r = ToPosition(value);
      break;
    case JoystickSlot::kU:
      m_position.u = ToPosition(value);
      break;
    case JoystickSlot::kV:
      m_position.v = ToPosition(value);
      break;
    case JoystickSlot::kHatX:
      // An event carries only one hat axis, so the other is remembered and the angle is worked out
      // from both.
      m_hatX = value;
      m_position.pov = HatAngle(m_hatX, m_hatY);
      break;
    case JoystickSlot::kHatY:
      m_hatY = value;
      m_position.pov = HatAngle(m_hatX, m_hatY);
      break;
    case JoystickSlot::kNone:
      break;
  }
}

}  // namespace plat
