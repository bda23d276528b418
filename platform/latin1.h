#pragma once
// The program's text is 8-bit Latin-1; the X server's text properties are
// UTF-8. A character beyond Latin-1, or a malformed UTF-8 sequence (a stray
// continuation byte, a cut-off sequence), becomes '?'.
#include <string>

namespace plat {

std::string Latin1ToUtf8(const std::string& text);
std::string Utf8ToLatin1(const std::string& text);

}  // namespace plat
