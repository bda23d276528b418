// Text laid out and measured as the text widget does for any bytes a chat
// line or a script could hold: the build with wrap, indent, alignment,
// highlight and clipping to a parent of the input's size, then the widths of
// prefixes and the positions of characters both ways, in the tests' bitmap
// font on a recording driver.
#include <cstring>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/testfont.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/ctextdraw.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {
kestest::RecordingGKGL* g_driver = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_driver = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(g_driver);
  g_supervisor = supervisor;
  kesfuzz::InstallDefaultTestFont();
  return 0;
}

// Input: a flags byte (bit 0 wrap, bit 1 indent, bits 2-3 alignment, bit 4
// no snap), the parent's width (a byte, times 4), the font height (a byte),
// the highlighted index (a byte, 255 none), a prefix length (a byte), a
// point (two bytes), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t flags = in.U8();
  const float parentWidth = static_cast<float>(in.U8()) * 4;
  const float height = static_cast<float>(in.U8());
  const uint8_t highlight = in.U8();
  const int32_t prefix = static_cast<int32_t>(in.U8()) - 1;
  const float px = static_cast<float>(in.U8()) * 3 - 20, py = static_cast<float>(in.U8()) * 2 - 20;
  const std::string text(in.Rest());

  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.SetPosition(50, 40);
  parent.SetSize(parentWidth, 300);
  CTextDraw widget(nullptr, &parent);
  widget.SetPosition(50 + (flags >> 5), 40 + (flags >> 5));
  widget.textFlags |= (flags & 1 ? CTextDraw::kWordWrap : 0) | (flags & 2 ? CTextDraw::kIndentContinuation : 0);
  widget.alignment = (flags >> 2) & 3;
  widget.snap = flags & 16 ? 0 : 1;
  widget.fontHeight = height;
  widget.highlightIndex = highlight == 255 ? -1 : highlight;
  widget.SetText(text.c_str());
  widget.Draw(g_driver);
  widget.GetTextWidth(prefix);
  widget.GetTextWidth(-1);
  int32_t index = prefix;
  float x = 0, y = 0;
  widget.LocateChar(&index, &x, &y, 0);
  widget.CharIndexAt(50 + px, 40 + py);
  g_driver->ClearCalls();
  return 0;
}
