#pragma once
// Key codes the main window hands to the key callback: the virtual key
// turned into the character it types on the current layout, or the key with
// 0xF00 added when it types none; and the modifier flags of key and mouse
// events.
#include <cstdint>

// Modifier flags (GetModifierFlags): the key is held.
constexpr uint32_t kModifierShift = 0x80000000u;
constexpr uint32_t kModifierControl = 0x40000000u;
constexpr uint32_t kModifierAlt = 0x20000000u;

// The shift key is held, as the main window's key messages last told
// (window thread only).
extern int g_shift_down;

// Creates the table on first use, else empties it, then fills it from the
// current keyboard layout: for each of the digits and punctuation
// characters, the key (and shift state) that types it. When two characters
// are typed by the same key, the first stays.
void BuildKeyboardLayoutTable();
// Frees the table (at the end of the run).
void FreeKeyboardLayoutTable();

// The code for the key callback: shifted digits and punctuation give the
// layout's characters (shift + 1 -> '!'), letters their lower case unless
// shift is held, keys without a character vk | 0xF00 (F1 -> 0xF70).
int32_t KeyCodeFromVirtualKey(uint32_t virtualKey);

// kModifierShift, kModifierControl and kModifierAlt from the key state of
// the calling thread.
uint32_t GetModifierFlags();
