#pragma once
// Which Windows virtual key an X keysym stands for: the one table the X11
// back end reads keys through, shared with its tests (which type keys by
// virtual key through the server). The meaning of each key follows the
// Windows US layout.
#include <cstdint>

namespace plat {

// The virtual key of a keysym (letters either case, digits, punctuation,
// function keys, navigation, the keypad, modifiers with their side); 0 for
// a keysym no key of the table produces.
uint32_t VirtualKeyForKeysym(uint32_t keysym);
// The keysym that types a virtual key (the unshifted one, the left side for
// a side-less modifier); 0 for a key the table does not know.
uint32_t KeysymForVirtualKey(uint32_t virtualKey);
// True for the keypad keysyms, whose meaning follows Num Lock.
bool IsKeypadKeysym(uint32_t keysym);

}  // namespace plat
