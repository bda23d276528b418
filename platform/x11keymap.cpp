/*
 * Translates between X keysyms and Windows virtual keys, in both directions. Letters, digits and
 * F1 to F24 run in sequence on both sides, so they are converted by offset; everything else is
 * found by a linear search of one constant table. Several keysyms can share a virtual key, so
 * going there and back may end at a different keysym. The back end's key handler asks for a key's
 * unshifted symbol first, then asks again with the typed symbol if it belongs to the keypad.
 */
#include "platform/x11keymap.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "platform/keyboard.h"

namespace plat {
namespace {

// A keysym appears in one row only, so row order matters just to the reverse search, where a
// virtual key may have several rows.
struct KeyName {
  uint32_t keysym;
  uint32_t vk;
};

// Letters and digits are ranges (below); everything else is listed. Where
// two keysyms give one key, the first listed is the one that types it.
constexpr KeyName kKeys[] = {
    // Editing and control keys.
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},
    {XK_Pause, VK_PAUSE},
    {XK_Break, VK_CANCEL},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Delete, VK_DELETE},
    {XK_Insert, VK_INSERT},
    {XK_Print, VK_SNAPSHOT},
    {XK_Sys_Req, VK_SNAPSHOT},
    {XK_Select, VK_SELECT},
    {XK_Execute, VK_EXECUTE},
    {XK_Help, VK_HELP},
    {XK_Menu, VK_APPS},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},
    // Navigation.
    {XK_Home, VK_HOME},
    {XK_End, VK_END},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    // Modifiers, each side its own key.
    {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT},
    {XK_Control_L, VK_LCONTROL},
    {XK_Control_R, VK_RCONTROL},
    {XK_Alt_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU},
    {XK_Meta_L, VK_LMENU},
    {XK_Meta_R, VK_RMENU},
    {XK_ISO_Level3_Shift, VK_RMENU},  // AltGr
    {XK_Mode_switch, VK_RMENU},
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    // Punctuation of the US layout, by its unshifted and shifted keysyms.
    {XK_semicolon, VK_OEM_1},
    {XK_colon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_plus, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_less, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_underscore, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_greater, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_question, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_asciitilde, VK_OEM_3},
    {XK_dead_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_braceleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bar, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_braceright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
    {XK_quotedbl, VK_OEM_7},
    {XK_dead_acute, VK_OEM_7},
    // The shifted digits, for a keymap whose first level is shifted.
    {XK_parenright, '0'},
    {XK_exclam, '1'},
    {XK_at, '2'},
    {XK_numbersign, '3'},
    {XK_dollar, '4'},
    {XK_percent, '5'},
    {XK_asciicircum, '6'},
    {XK_ampersand, '7'},
    {XK_asterisk, '8'},
    {XK_parenleft, '9'},
    // The keypad: digits with Num Lock, navigation without.
    {XK_KP_0, VK_NUMPAD0},
    {XK_KP_1, VK_NUMPAD1},
    {XK_KP_2, VK_NUMPAD2},
    {XK_KP_3, VK_NUMPAD3},
    {XK_KP_4, VK_NUMPAD4},
    {XK_KP_5, VK_NUMPAD5},
    {XK_KP_6, VK_NUMPAD6},
    {XK_KP_7, VK_NUMPAD7},
    {XK_KP_8, VK_NUMPAD8},
    {XK_KP_9, VK_NUMPAD9},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_KP_Enter, VK_RETURN},
    {XK_KP_Space, VK_SPACE},
    {XK_KP_Tab, VK_TAB},
    {XK_KP_Equal, VK_OEM_PLUS},
    {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_KP_F1, VK_F1},
    {XK_KP_F2, VK_F2},
    {XK_KP_F3, VK_F3},
    {XK_KP_F4, VK_F4},
    {XF86XK_Sleep, VK_SLEEP},
};

}  // namespace

// Both letter cases give the capital's code: XK_a and XK_A both become 'A'. XK_F5 is XK_F1 + 4 and
// so becomes VK_F1 + 4, which is VK_F5.
uint32_t VirtualKeyForKeysym(uint32_t keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return keysym - XK_a + 'A';
  if (keysym >= XK_A && keysym <= XK_Z) return keysym - XK_A + 'A';
  if (keysym >= XK_0 && keysym <= XK_9) return keysym - XK_0 + '0';
  if (keysym >= XK_F1 && keysym <= XK_F24) return keysym - XK_F1 + VK_F1;
  for (const KeyName& k : kKeys) {
    if (k.keysym == keysym) return k.vk;
  }
  // NoSymbol ends here too, which lets the key handler try the first layout when the current one
  // has no symbol for the key.
  return 0;
}

// The table holds modifiers only by side, so without this switch the side-less ones would find no
// row and return 0.
uint32_t KeysymForVirtualKey(uint32_t virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
      return XK_Shift_L;
    case VK_CONTROL:
      return XK_Control_L;
    case VK_MENU:
      return XK_Alt_L;
    default:
      break;
  }
  // The ranges come before the table, so '1' gives XK_1 and never XK_exclam, and VK_F1 gives XK_F1
  // rather than XK_KP_F1.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + XK_a;
  if (virtualKey >= '0' && virtualKey <= '9') return virtualKey - '0' + XK_0;
  if (virtualKey >= VK_F1 && virtualKey <= VK_F24) return virtualKey - VK_F1 + XK_F1;
  // The first row wins: VK_HOME gives XK_Home because the navigation rows stand above the
  // keypad's. With the order reversed it would give XK_KP_Home, a key whose meaning changes with
  // Num Lock.
  for (const KeyName& k : kKeys) {
    if (k.vk == virtualKey) return k.keysym;
  }
  return 0;
}

// The range also takes in the keypad's navigation keysyms. A key whose unshifted symbol is
// XK_KP_Home passes, and with Num Lock on its typed symbol XK_KP_7 then makes it VK_NUMPAD7.
bool IsKeypadKeysym(uint32_t keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

}  // namespace plat
