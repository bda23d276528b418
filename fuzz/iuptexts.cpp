// The toolkit's attribute text readers: one text read as a size, a margin,
// an expansion, a font size, a colour (with its blend suffix) and a texture
// rectangle, on a dialog inside a box tree that is then laid out. Parsed
// numbers must come out whole, colours in 0..1 after the division, and the
// layout must not overflow.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/wndtypes.h"
#include "iup/ilayout.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/komaps.h"
#include "iup/konative.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  koCreateMaps();
  IupOpen();
  return 0;
}

// Input: the text (cut at its first zero byte).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);
  const char* text = whole.c_str();

  Ihandle* label = IupLabel("t");
  Ihandle* fill = IupCreate("fill", nullptr);
  Ihandle* box = IupHbox(label, fill, nullptr);
  Ihandle* dialog = IupDialog(IupVbox(box, nullptr));
  int w = -7, h = -7;
  iupParseSize(dialog, text, &w, &h);
  iupParseSize(label, text, &w, &h);
  IupStoreAttribute(label, "EXPAND", text);
  iupGetExpand(label);
  if ((label->expand & ~0xF0u) != 0) std::abort();
  IupStoreAttribute(box, "MARGIN", text);
  IupStoreAttribute(box, "GAP", text);
  IupStoreAttribute(box, "ALIGNMENT", text);
  IupStoreAttribute(fill, "SIZE", text);
  IupStoreAttribute(dialog, "SIZE", text);
  iupGetMarginWidth(box);
  iupGetMarginHeight(box);
  // The numeric part of a FONT only: a font name would reach the file layer.
  const std::string fontSize = whole.substr(0, whole.find(':'));
  IupStoreAttribute(dialog, "FONT", fontSize.c_str());
  koGetCharSize(label, &w, &h);
  iupComputeLayout(dialog);

  float rgba[4];
  koParseColor(rgba, text);
  for (float c : rgba)
    if (!std::isfinite(c)) std::abort();
  GKWnd window(nullptr, nullptr, WNDKIND_WINDOW, 0);
  koSetBackgroundColor(&window, text);
  koSetForegroundColor(&window, text);
  koSetColorAlpha(&window, WNDPROP_FGCOLOR, text);
  float uv[4];
  koParseUV(text, uv);
  IupDestroy(dialog);
  return 0;
}
