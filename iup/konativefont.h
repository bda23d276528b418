#pragma once
// The toolkit's default font size and character width, and the font and
// size an element's FONT chooses.
#include "iup/ihandle.h"

class GKFont;

// The line height of the default font at the requested size.
float koDefaultFontSize();
// The advance of "x" in the default font at that size.
float koDefaultCharWidth();
// The size last given to koSetDefaultFontSize.
float koRequestedFontSize();

struct KoFontChoice {
  GKFont* font;
  float size;
};
// The font and size of the element's own or inherited FONT: a signed number
// is added to the default font size; ":" and a name choose the font.
KoFontChoice koChooseFont(Ihandle* element);
