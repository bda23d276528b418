#pragma once
// Pieces the toolkit's ready-made dialogs share: fills and the lines of a
// message.
#include <string>
#include <vector>

#include "iup/ihandle.h"

// A "fill" element; with a size, its SIZE (kept by pointer: a literal).
Ihandle* iupDlgFill(const char* size = nullptr);
// The text cut at each newline; the piece after the last newline counts
// only when it holds something. Null is empty.
std::vector<std::string> iupDlgLines(const char* text);
