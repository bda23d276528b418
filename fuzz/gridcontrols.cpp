// The attribute languages of the matrix, the radar control, the joystick
// calibrator and the progress bar on mapped elements in one dialog, on the
// engine's widgets and the tests' recording driver, with the matrix's list
// and editor commands and the calibrator's mouse between them. Callbacks
// set to "destroy-self" or "destroy-dialog" destroy their control or its
// dialog from inside the control's own raise. The input is a list of lines,
// each one step:
//   m|r|j|p NAME=VALUE set on the matrix, radar, calibrator or progress bar
//   m|r|j|p NAME       set to null (the name is removed)
//   g m|r|j|p NAME     read
//   c CODE ROW COL     the list sends the matrix CODE with the cell packed
//   e CODE             the editor sends the matrix CODE
//   j N X,Y            the calibrator gets the mouse at (X, Y) inside it:
//                      N 0 a left press, 1 a release, 2 a move
//   d                  the radar drawn
//   z m|r|j|p|w        the control (w: the dialog) destroyed now
// Controls are looked up by their handle names before each use, since a
// step may destroy any of them. After each step a live matrix still finds
// its own record, its current cell and edited cell lie in the grid, a live
// radar's mode is one of six, every widget the lookup names belongs to a
// live element, and no widget waits for a disposal outside a dispatch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "client/scripthooks.h"
#include "fuzz/support/attributesteps.h"
#include "fuzz/support/destroysteps.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/steplines.h"
#include "fuzz/support/testfont.h"
#include "fuzz/support/toolkitrig.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iuplua5/gkiupmatrix.h"
#include "iuplua5/gkiupradar.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/radarblips.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr int kMaxSteps = 48;
constexpr size_t kMaxLine = 300;

kestest::RecordingGKGL* g_gl = nullptr;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("gridcontrols: %s", what); }

// The controls' handle names; "dlg" their dialog.
constexpr const char* kDialog = "dlg";
Ihandle* Pick(char c) {
  switch (c) {
    case 'm':
      return kesfuzz::LiveHandle("m");
    case 'r':
      return kesfuzz::LiveHandle("r");
    case 'j':
      return kesfuzz::LiveHandle("j");
    case 'p':
      return kesfuzz::LiveHandle("p");
    case 'w':
      return kesfuzz::LiveHandle(kDialog);
    default:
      return nullptr;
  }
}

Ihandle* Named(Ihandle* e, const char* name) {
  if (!e) Fail("a control class made no element");
  IupSetHandle(name, e);
  return e;
}

void Build() {
  Ihandle* matrix = Named(IupCreate("matrix", nullptr), "m");
  IupSetAttribute(matrix, "NUMCOL", "2");
  IupSetAttribute(matrix, "NUMLIN", "2");
  IupSetAttribute(matrix, "1:1", "cell");
  Ihandle* joystick = Named(IupCreate("joystick", nullptr), "j");
  IupSetAttribute(joystick, "RASTERSIZE", "200x100");
  Ihandle* dialog = Named(IupDialog(IupVbox(matrix, Named(IupCreate("radar", nullptr), "r"), joystick,
                                            Named(IupCreate("progressbar", nullptr), "p"), nullptr)),
                          kDialog);
  IupMap(dialog);
}

void Check() {
  if (Ihandle* matrix = Pick('m')) {
    auto* data = koControlRecordOf<MatrixData>(matrix);
    if (!data || iupTableGet(matrix->env, "MATRIX_DATA") != data) Fail("the matrix lost its record");
    GKListBox& list = data->widget->List();
    if (data->currentLine < -1 || data->currentLine >= list.RowCount()) Fail("the current line is outside the grid");
    if (list.ColumnCount() < 1) Fail("the title column went");
    if (GKWnd* edited = data->widget->edited) {
      bool found = false;
      for (int32_t r = 0; r < list.RowCount() && !found; ++r)
        for (int32_t col = 0; col < list.ColumnCount() && !found; ++col) found = list.Cell(r, col) == edited;
      if (!found) Fail("the edited cell is not in the grid");
    }
  }
  if (Ihandle* radarElement = Pick('r')) {
    auto* radar = dynamic_cast<GKiupRadar*>(radarElement->native);
    if (!radar) Fail("the radar lost its widget");
    if (radar->Mode() < 0 || radar->Mode() > 5) Fail("the radar's mode is none of six");
  }
  if (const char* fault = kesfuzz::DestroyedElementFault()) Fail(fault);
}

void Command(bool fromList, std::string_view rest) {
  Ihandle* matrix = Pick('m');
  auto* data = matrix ? koControlRecordOf<MatrixData>(matrix) : nullptr;
  if (!data) return;
  const std::string text(rest);
  int code = 0, row = 0, column = 0;
  if (std::sscanf(text.c_str(), "%4d %6d %6d", &code, &row, &column) < 1) return;
  CmdData cmd;
  cmd.words[0] = (row & 0xFFFF) | (column << 16);
  // As the window dispatch delivers it: a widget the command disposes of
  // goes once the dispatch is over.
  const WindowDispatchScope scope;
  GKiupMatrix& m = *data->widget;
  m.HandleCommand(fromList ? m.List().id : m.Editor().id, code, &cmd);
}

void Mouse(std::string_view rest) {
  Ihandle* joystick = Pick('j');
  if (!joystick || !joystick->native) return;
  const std::string text(rest);
  int what = 0;
  float x = 0, y = 0;
  if (std::sscanf(text.c_str(), "%1d %8f,%8f", &what, &x, &y) < 1) return;
  GKWnd& widget = *joystick->native;
  const WindowDispatchScope scope;
  if (what == 2) {
    widget.HandleMouseMove(widget.x + x, widget.y + y, 0);
  } else {
    widget.HandleMouseButton(MOUSE_LEFT | (what == 0 ? MOUSE_PRESSED : 0), widget.x + x, widget.y + y, 0);
  }
}

void Step(std::string_view line) {
  if (line.empty()) return;
  const char kind = line[0];
  std::string_view rest = line.substr(1);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (kind == 'd') {
    Ihandle* radar = Pick('r');
    if (radar && radar->native) radar->native->Draw(g_gl);
    g_gl->ClearCalls();
    return;
  }
  if (kind == 'c' || kind == 'e') return Command(kind == 'c', rest);
  if (kind == 'z') {
    if (Ihandle* e = rest.empty() ? nullptr : Pick(rest[0])) IupDestroy(e);
    return;
  }
  if (kind == 'j' && !rest.empty() && rest[0] >= '0' && rest[0] <= '9') return Mouse(rest);
  if (kind == 'g') {
    if (rest.empty()) return;
    kesfuzz::ReadAttributeStep(Pick(rest[0]), std::string(rest.substr(1)), {"MATRIX_DATA", "DATA"});
    return;
  }
  kesfuzz::WriteAttributeStep(Pick(kind), rest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_gl = kesfuzz::OpenRecordedToolkit();
  CreateRadarBlipTypes();
  IupMatrixOpen();
  IupRadarOpen();
  IupJoystickOpen();
  IupProgressbarOpen();
  kesfuzz::RegisterDestroyCallbacks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Build();
  kesfuzz::ForEachStepLine(text, kMaxSteps, kMaxLine, [](std::string_view line) {
    Step(line);
    Check();
  });
  if (Ihandle* dialog = kesfuzz::LiveHandle(kDialog)) IupDestroy(dialog);
  return 0;
}
