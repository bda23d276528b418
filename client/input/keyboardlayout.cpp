/*
 * Turns virtual keys into the codes of the key callback, by way of a map from key and shift state
 * to character that is filled by scanning the current layout. A lookup tries the map first and
 * then asks the platform for the key's character, so it still answers before the map is built or
 * after it is freed. Nothing refreshes the map by itself: after a layout change it has to be built
 * again.
 */
#include "client/input/keyboardlayout.h"

#include <map>
#include <memory>

#include "platform/keyboard.h"

int g_shift_down = 0;

namespace {

// The characters whose keys the table remembers, in order of preference.
constexpr char kLayoutCharacters[] = "1234567890!@#$%^&*()-_=+[{]};:'\",<.>/?\\|`~";

// Key-scan result (virtual key in the low byte, shift state in the high
// byte, sign-extended) -> the character it types.
std::unique_ptr<std::map<int32_t, uint8_t>>& LayoutTable() {
  static std::unique_ptr<std::map<int32_t, uint8_t>> table;
  return table;
}

}  // namespace

void BuildKeyboardLayoutTable() {
  auto& table = LayoutTable();
  if (!table) {
    table = std::make_unique<std::map<int32_t, uint8_t>>();
  } else {
    table->clear();
  }
  for (const char* c = kLayoutCharacters; *c; ++c) {
    const uint8_t character = static_cast<uint8_t>(*c);
    const int32_t scan = plat::KeyScanForCharacter(character);
    table->emplace(scan, character);
  }
}

void FreeKeyboardLayoutTable() { LayoutTable().reset(); }

int32_t KeyCodeFromVirtualKey(uint32_t virtualKey) {
  const int32_t vk = static_cast<int32_t>(virtualKey);
  // Shift goes where the scan result keeps it: with shift held the 1 key, 0x31, looks up 0x131,
  // which is '!' on a US layout.
  const int32_t key = vk + (g_shift_down ? 0x100 : 0);
  if (const auto& table = LayoutTable()) {
    const auto found = table->find(key);
    if (found != table->end()) return found->second;
  }
  const uint32_t c = plat::CharacterForVirtualKey(virtualKey);
  if (c == 0) return vk | 0xF00;
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c >= 128 || !letter || g_shift_down) return static_cast<int32_t>(c);
  // Bit 0x20 lowers a letter: 'A' 0x41 becomes 'a' 0x61.
  return static_cast<int32_t>(c | 0x20);
}

uint32_t GetModifierFlags() {
  uint32_t flags = 0;
  if (plat::KeyState(plat::VK_SHIFT) < 0) flags |= kModifierShift;
  if (plat::KeyState(plat::VK_CONTROL) < 0) flags |= kModifierControl;
  if (plat::KeyState(plat::VK_MENU) < 0) flags |= kModifierAlt;
  return flags;
}
