// The attribute languages of the matrix and the radar control on mapped
// elements in one dialog, on the engine's widgets and the tests' recording
// driver, with the matrix's list and editor commands between them. The
// input is a list of lines, each one step:
//   m|r NAME=VALUE   set on the matrix or the radar
//   m|r NAME         set to null (the name is removed)
//   g m|r NAME       read
//   c CODE ROW COL   the list sends the matrix CODE with the cell packed
//   e CODE           the editor sends the matrix CODE
//   d                the radar drawn
// After each step the matrix still finds its own record, its current cell
// and edited cell lie in the grid, and the radar's mode is one of six.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support/attributesteps.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/steplines.h"
#include "fuzz/support/testfont.h"
#include "fuzz/support/toolkitrig.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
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

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "gridcontrols: %s\n", what);
  std::abort();
}

struct Controls {
  Ihandle* dialog = nullptr;
  Ihandle* matrix = nullptr;
  Ihandle* radar = nullptr;
  Ihandle* Pick(char c) const { return c == 'm' ? matrix : c == 'r' ? radar : nullptr; }
};

Controls Build() {
  Controls c;
  c.matrix = IupCreate("matrix", nullptr);
  c.radar = IupCreate("radar", nullptr);
  if (!c.matrix || !c.radar) Fail("a control class made no element");
  IupSetAttribute(c.matrix, "NUMCOL", "2");
  IupSetAttribute(c.matrix, "NUMLIN", "2");
  IupSetAttribute(c.matrix, "1:1", "cell");
  c.dialog = IupDialog(IupVbox(c.matrix, c.radar, nullptr));
  IupMap(c.dialog);
  return c;
}

void Check(const Controls& c) {
  auto* data = koControlRecordOf<MatrixData>(c.matrix);
  if (!data || iupTableGet(c.matrix->env, "MATRIX_DATA") != data) Fail("the matrix lost its record");
  GKListBox& list = data->widget->List();
  if (data->currentLine < -1 || data->currentLine >= list.RowCount()) Fail("the current line is outside the grid");
  if (list.ColumnCount() < 1) Fail("the title column went");
  if (GKWnd* edited = data->widget->edited) {
    bool found = false;
    for (int32_t r = 0; r < list.RowCount() && !found; ++r)
      for (int32_t col = 0; col < list.ColumnCount() && !found; ++col) found = list.Cell(r, col) == edited;
    if (!found) Fail("the edited cell is not in the grid");
  }
  auto* radar = dynamic_cast<GKiupRadar*>(c.radar->native);
  if (!radar) Fail("the radar lost its widget");
  if (radar->Mode() < 0 || radar->Mode() > 5) Fail("the radar's mode is none of six");
}

void Command(const Controls& c, bool fromList, std::string_view rest) {
  auto* data = koControlRecordOf<MatrixData>(c.matrix);
  if (!data) return;
  const std::string text(rest);
  int code = 0, row = 0, column = 0;
  if (std::sscanf(text.c_str(), "%4d %6d %6d", &code, &row, &column) < 1) return;
  CmdData cmd;
  cmd.words[0] = (row & 0xFFFF) | (column << 16);
  GKiupMatrix& m = *data->widget;
  m.HandleCommand(fromList ? m.List().id : m.Editor().id, code, &cmd);
}

void Step(const Controls& c, std::string_view line) {
  if (line.empty()) return;
  const char kind = line[0];
  std::string_view rest = line.substr(1);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (kind == 'd') {
    if (c.radar->native) c.radar->native->Draw(g_gl);
    g_gl->ClearCalls();
    return;
  }
  if (kind == 'c' || kind == 'e') return Command(c, kind == 'c', rest);
  if (kind == 'g') {
    if (rest.empty()) return;
    kesfuzz::ReadAttributeStep(c.Pick(rest[0]), std::string(rest.substr(1)), {"MATRIX_DATA", "DATA"});
    return;
  }
  kesfuzz::WriteAttributeStep(c.Pick(kind), rest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_gl = kesfuzz::OpenRecordedToolkit();
  CreateRadarBlipTypes();
  IupMatrixOpen();
  IupRadarOpen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Controls controls = Build();
  kesfuzz::ForEachStepLine(text, kMaxSteps, kMaxLine, [&controls](std::string_view line) {
    Step(controls, line);
    Check(controls);
  });
  IupDestroy(controls.dialog);
  return 0;
}
