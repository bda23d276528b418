#pragma once
// The clipboard, text only.
#include <cstddef>
#include <optional>
#include <string>

namespace plat {

// Replaces the clipboard with the first length bytes of text (a zero byte
// inside ends the text as read back). A length of 0 (or a null text) leaves
// the clipboard empty. False when the back end refused it.
bool SetClipboardText(const char* text, size_t length);
// The clipboard's text, nothing when it is empty.
std::optional<std::string> GetClipboardText();
bool EmptyClipboard();

}  // namespace plat
