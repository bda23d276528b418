/*
 * Keeps two records of which keys are held and toggled, and translates between keys and
 * characters. SetAsyncKey writes the process-wide record through atomics, while NoteMessageTaken
 * updates a per-thread copy from the messages that thread takes, so the two may differ until the
 * queue is drained. KeyState and AsyncKeyState read them in one shared bit format. The character
 * functions use none of this state: they work from two constant tables plus arithmetic for the
 * letters, and callers pass the modifiers in.
 */
#include "platform/keyboard.h"

#include <array>
#include <atomic>

#include "platform/keystate.h"
#include "platform/message.h"

namespace plat {
namespace {

constexpr uint8_t kHeldBit = 0x80;
constexpr uint8_t kToggleBit = 0x01;

// The physical state, shared by every thread.
std::array<std::atomic<uint8_t>, 256> g_async{};
// What the calling thread has seen in the messages it took.
thread_local std::array<uint8_t, 256> t_keys{};

// Widens the stored byte to the public format: 0x81 becomes 0x8001, which is negative as an
// int16_t because the held bit is the sign bit.
int16_t FromBits(uint8_t bits) {
  return static_cast<int16_t>(((bits & kHeldBit) ? kKeyHeld : 0) | ((bits & kToggleBit) ? kKeyToggled : 0));
}

// Gives any other key back unchanged, so callers recognise a left or right variant by the result
// differing from the input.
uint32_t SidelessKey(uint32_t vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

bool Held(uint32_t vk) { return (g_async[vk & 0xFF].load(std::memory_order_acquire) & kHeldBit) != 0; }

void SetBits(uint32_t vk, bool down) {
  std::atomic<uint8_t>& slot = g_async[vk & 0xFF];
  uint8_t old = slot.load(std::memory_order_acquire);
  uint8_t next;
  // The new value is worked out again whenever another thread changed the slot first; a failed
  // exchange reloads old. Only a change from up to down flips the toggle, so from 0x00 the
  // sequence down, down, up, down gives 0x81, 0x81, 0x01, 0x80.
  do {
    next = down ? static_cast<uint8_t>(old | kHeldBit) : static_cast<uint8_t>(old & ~kHeldBit);
    if (down && !(old & kHeldBit)) next ^= kToggleBit;
  } while (!slot.compare_exchange_weak(old, next, std::memory_order_acq_rel));
}

// The US layout: what each key types unshifted and shifted.
struct KeyChars {
  uint32_t vk;
  char normal;
  char shifted;
};
// Searches take the first match, so order matters: a backslash is found at VK_OEM_5 before
// VK_OEM_102. Letters are absent because their key codes equal their upper-case characters.
constexpr KeyChars kMainKeys[] = {
    {'0', '0', ')'},         {'1', '1', '!'},          {'2', '2', '@'},          {'3', '3', '#'},
    {'4', '4', '$'},         {'5', '5', '%'},          {'6', '6', '^'},          {'7', '7', '&'},
    {'8', '8', '*'},         {'9', '9', '('},          {VK_SPACE, ' ', ' '},     {VK_OEM_1, ';', ':'},
    {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
    {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},    {VK_OEM_102, '\\', '|'},  {VK_BACK, '\b', '\b'},
    {VK_TAB, '\t', '\t'},    {VK_RETURN, '\r', '\r'},  {VK_ESCAPE, 0x1B, 0x1B},
};
// The keypad types the same whatever the shift state; searched after the
// main keys, so a character the main keys type is typed by them.
constexpr KeyChars kKeypad[] = {
    {VK_NUMPAD0, '0', '0'},  {VK_NUMPAD1, '1', '1'}, {VK_NUMPAD2, '2', '2'},  {VK_NUMPAD3, '3', '3'},
    {VK_NUMPAD4, '4', '4'},  {VK_NUMPAD5, '5', '5'}, {VK_NUMPAD6, '6', '6'},  {VK_NUMPAD7, '7', '7'},
    {VK_NUMPAD8, '8', '8'},  {VK_NUMPAD9, '9', '9'}, {VK_MULTIPLY, '*', '*'}, {VK_ADD, '+', '+'},
    {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'}, {VK_DIVIDE, '/', '/'},
};

const KeyChars* FindKey(uint32_t vk) {
  for (const KeyChars& k : kMainKeys) {
    if (k.vk == vk) return &k;
  }
  for (const KeyChars& k : kKeypad) {
    if (k.vk == vk) return &k;
  }
  return nullptr;
}

bool IsLetterKey(uint32_t vk) { return vk >= 'A' && vk <= 'Z'; }

}  // namespace

namespace detail {

bool SetAsyncKey(uint32_t virtualKey, bool down) {
  virtualKey &= 0xFF;
  const bool before = Held(virtualKey);
  // The sided key has to change first, because the release check below reads it.
  SetBits(virtualKey, down);
  const uint32_t sideless = SidelessKey(virtualKey);
  if (sideless != virtualKey) {
    if (down) {
      SetBits(sideless, true);
    } else {
      // The side-less key stays held while the other side is.
      const uint32_t left = sideless == VK_SHIFT ? VK_LSHIFT : sideless == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
      // Each right-hand code is its left-hand code plus one, as with 0xA0 and 0xA1.
      if (!Held(left) && !Held(left + 1)) SetBits(sideless, false);
    }
  }
  return before;
}

uint32_t MouseKeyFlags() {
  uint32_t flags = 0;
  // Shift and Control are read through their side-less keys, which SetAsyncKey keeps held while
  // either side is.
  if (Held(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (Held(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (Held(VK_SHIFT)) flags |= MK_SHIFT;
  if (Held(VK_CONTROL)) flags |= MK_CONTROL;
  if (Held(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (Held(VK_XBUTTON1)) flags |= MK_XBUTTON1;
  if (Held(VK_XBUTTON2)) flags |= MK_XBUTTON2;
  return flags;
}

void NoteMessageTaken(const Message& message) {
  const uint32_t n = message.message;
  if (n == WM_KEYDOWN || n == WM_SYSKEYDOWN) {
    uint8_t& bits = t_keys[message.wParam & 0xFF];
    // Bit 30 of lParam says the key was already down, so auto-repeat does not flip the toggle even
    // if this thread never saw the first press.
    const bool repeat = (static_cast<uint64_t>(message.lParam) & (1u << 30)) != 0;
    if (!repeat && !(bits & kHeldBit)) bits ^= kToggleBit;
    bits |= kHeldBit;
  } else if (n == WM_KEYUP || n == WM_SYSKEYUP) {
    t_keys[message.wParam & 0xFF] &= static_cast<uint8_t>(~kHeldBit);
  } else if (n >= WM_MOUSEFIRST && n <= WM_MOUSELAST) {
    // Every mouse message carries the full button state, so a press or release this thread did not
    // take is made up for by the next one. Shift and Control flags are not copied here.
    const uint32_t mk = LoWord(message.wParam);
    auto set = [](uint32_t vk, bool down) {
      uint8_t& bits = t_keys[vk];
      if (down && !(bits & kHeldBit)) bits ^= kToggleBit;
      bits = down ? static_cast<uint8_t>(bits | kHeldBit) : static_cast<uint8_t>(bits & ~kHeldBit);
    };
    set(VK_LBUTTON, mk & MK_LBUTTON);
    set(VK_RBUTTON, mk & MK_RBUTTON);
    set(VK_MBUTTON, mk & MK_MBUTTON);
    set(VK_XBUTTON1, mk & MK_XBUTTON1);
    set(VK_XBUTTON2, mk & MK_XBUTTON2);
  }
}

}  // namespace detail

int16_t KeyState(uint32_t virtualKey) {
  virtualKey &= 0xFF;
  // Left and right variants are answered from the shared state, so their answer can be newer than
  // that of the side-less key, which follows the messages taken.
  if (SidelessKey(virtualKey) != virtualKey) return AsyncKeyState(virtualKey);
  return FromBits(t_keys[virtualKey]);
}

int16_t AsyncKeyState(uint32_t virtualKey) {
  return FromBits(g_async[virtualKey & 0xFF].load(std::memory_order_acquire));
}

int16_t KeyScanForCharacter(uint8_t character) {
  // The order of the searches picks the simplest way to type a character. Character 8 is found
  // here as VK_BACK and so never becomes Control+H, whereas 3 passes every table and ends as
  // 0x243, Control+C.
  for (const KeyChars& k : kMainKeys) {
    if (static_cast<uint8_t>(k.normal) == character) return static_cast<int16_t>(k.vk);
  }
  for (const KeyChars& k : kMainKeys) {
    if (static_cast<uint8_t>(k.shifted) == character) return static_cast<int16_t>(0x100 | k.vk);
  }
  if (character >= 'a' && character <= 'z') return static_cast<int16_t>(character - 'a' + 'A');
  if (character >= 'A' && character <= 'Z') return static_cast<int16_t>(0x100 | character);
  for (const KeyChars& k : kKeypad) {
    if (static_cast<uint8_t>(k.normal) == character) return static_cast<int16_t>(k.vk);
  }
  // Control characters are typed with Control held.
  if (character >= 1 && character <= 26) return static_cast<int16_t>(0x200 | (character - 1 + 'A'));
  if (character == '\n') return static_cast<int16_t>(0x200 | VK_RETURN);
  if (character == 0x1C) return static_cast<int16_t>(0x200 | VK_OEM_5);
  if (character == 0x1D) return static_cast<int16_t>(0x200 | VK_OEM_6);
  // 0x300 is shift and control together, matching CharacterForKey, which gives 0x1E and 0x1F only
  // with both held.
  if (character == 0x1E) return static_cast<int16_t>(0x300 | '6');
  if (character == 0x1F) return static_cast<int16_t>(0x300 | VK_OEM_MINUS);
  if (character == 0x7F) return static_cast<int16_t>(0x200 | VK_BACK);
  return -1;
}

uint32_t CharacterForVirtualKey(uint32_t virtualKey) {
  if (IsLetterKey(virtualKey)) return virtualKey;
  const KeyChars* k = FindKey(virtualKey);
  return k ? static_cast<uint8_t>(k->normal) : 0;
}

uint32_t CharacterForKey(uint32_t virtualKey, bool shift, bool control, bool capsLock) {
  if (control) {
    // Shift and Caps Lock make no difference here: Control with C gives 3 either way.
    if (IsLetterKey(virtualKey)) return virtualKey - 'A' + 1;
    switch (virtualKey) {
      case VK_OEM_4:
        return 0x1B;
      case VK_OEM_5:
      case VK_OEM_102:
        return 0x1C;
      case VK_OEM_6:
        return 0x1D;
      case '6':
        return shift ? 0x1E : 0;
      case VK_OEM_MINUS:
        return shift ? 0x1F : 0;
      case VK_BACK:
        return 0x7F;
      case VK_RETURN:
        return '\n';
      case VK_ESCAPE:
      case VK_SPACE:
        // Both keys are in the main table, so the lookup cannot give null.
        return static_cast<uint8_t>(FindKey(virtualKey)->normal);
      default:
        return 0;
    }
  }
  // Shift and Caps Lock cancel each other out: with exactly one active the letter is upper case,
  // with both or neither it is lower case. Keys from the tables below ignore Caps Lock.
  if (IsLetterKey(virtualKey)) return (shift != capsLock) ? virtualKey : virtualKey - 'A' + 'a';
  const KeyChars* k = FindKey(virtualKey);
  if (!k) return 0;
  return static_cast<uint8_t>(shift ? k->shifted : k->normal);
}

}  // namespace plat
