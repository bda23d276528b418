// The control class "matrix": the grid's attribute language (sizes, lines
// and columns, cells, titles, widths, heights, alignments, colours, marks),
// its mapping and natural size, and the per-cell C interface.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "gk/gamelog.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gkscrollbar.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/icpi.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/koevents.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/konative.h"
#include "iup/konativefont.h"
#include "iuplua5/gkiupmatrix.h"
#include "iuplua5/iupcontrols.h"

namespace komatrix {

constexpr char kRecordName[] = "MATRIX_DATA";
constexpr char kAutoName[] = "(iupluaauto ";
constexpr float kDefaultColumnWidth = 100;
constexpr float kTextPadding = 10;

MatrixData* Data(Ihandle* e) { return koControlRecordOf<MatrixData>(e); }

// The rest of the name after the prefix, or null when it does not start so.
const char* After(const char* name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return std::strncmp(name, prefix, n) == 0 ? name + n : nullptr;
}

// "%d" at the text; false when no number leads.
bool Int(const char* text, int32_t& out, const char** end = nullptr) {
  int v = 0;
  if (!text || !iupStrLeadingInt(text, &v, end)) return false;
  out = v;
  return true;
}

// "%d:%d"; false unless both read.
// The list row of a line (lines count from 1, the titles' line 0 aside); a
// line a script gives may be the lowest integer, whose row is out of range
// like every other negative one.
int32_t RowOfLine(int32_t line) { return line > INT32_MIN ? line - 1 : INT32_MIN; }

bool Cell(const char* text, int32_t& line, int32_t& column) {
  const char* end = nullptr;
  return Int(text, line, &end) && *end == ':' && Int(end + 1, column);
}

// A colour in sRGB form: "r g b [a]" / 255, opaque black unless three read.
GKiupMatrix::Colour ParseColour(const char* text) {
  int v[4] = {0, 0, 0, 255};
  GKiupMatrix::Colour c = {0, 0, 0, 1};
  if (!text || std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) < 3) return c;
  for (int i = 0; i < 4; ++i) c[static_cast<size_t>(i)] = static_cast<float>(v[i]) / 255.0f;
  return c;
}

Ihandle* Create(Iclass*, Ihandle**) {
  Ihandle* e = IupCreate(USER_, nullptr);
  if (!e) return nullptr;
  auto* data = new MatrixData;
  data->kind = MatrixData::kKind;
  data->element = e;
  data->widget = new GKiupMatrix(data);
  koControlAttach(e, kRecordName, data);
  return e;
}

void Destroy(Ihandle* e) {
  MatrixData* data = Data(e);
  if (!data) return;
  GKListBox& list = data->widget->List();
  if (s_wndlookup && s_wndlookup->count(koWidgetKey(&list))) koUnregisterWindow(&list);
  // A callback of the matrix may be what destroys the element.
  data->widget->Detach();
  koControlDisposeWidget(data->widget);
  delete data;
  koControlDetach(e, kRecordName);
  e->native = nullptr;
}

int Map(Ihandle* e, Ihandle* parent) {
  MatrixData* data = Data(e);
  if (!data) return 0;
  GKiupMatrix& m = *data->widget;
  GKListBox& list = m.List();
  int charWidth = 0, charHeight = 0;
  koGetCharSize(e, &charWidth, &charHeight);
  m.lineHeight = static_cast<float>(charHeight);
  list.SetFontSize(m.lineHeight);
  list.SetHeaderHeight(m.lineHeight + 8);
  if (const char* image = IupGetAttribute(e, "IMAGE")) {
    list.SetProperty(WNDPROP_IMAGE, &image);
    const float white[4] = {1, 1, 1, 1};
    list.SetProperty(WNDPROP_BGCOLOR, white);
  }
  const char* marginX = IupGetAttribute(e, "MARGINX");
  const char* marginY = IupGetAttribute(e, "MARGINY");
  if (marginX || marginY) {
    list.marginX = static_cast<float>(koControlNumber(marginX));
    list.marginY = static_cast<float>(koControlNumber(marginY));
    list.Layout(list.x, list.y, list.width, list.height);
  }
  koControlAttachWidget(e, parent, &m);
  if (s_wndlookup) s_wndlookup->emplace(koWidgetKey(&list), e);
  return 0;
}

int SetNaturalSize(Ihandle* e) {
  MatrixData* data = Data(e);
  koControlNaturalSize(e, 0, 0);
  if (!data) return 0;
  GKiupMatrix& m = *data->widget;
  GKListBox& list = m.List();
  const float border = (list.flags & WNDFLAG_BORDER) ? 1.0f : 0.0f;
  // The visible counts come from scripts, up to the integer's end: counted
  // in 64 bits, and the lines past the rows held added in one step.
  const auto count = [](float visible) { return static_cast<int64_t>(std::clamp(visible, 0.0f, 2147483647.0f)); };
  if (e->naturalw == 0) {
    float w = 0;
    const int64_t columns = count(m.visibleColumns);
    for (int32_t c = 0; c <= columns && c < list.ColumnCount(); ++c) w += list.ColumnEntry(c).width;
    w += g_default_scrollbar_width + 2 * (border + list.marginX);
    e->naturalw = koTruncateCoordinate(w);
  }
  if (e->naturalh == 0) {
    const int64_t lines = count(m.visibleLines);
    const int64_t held = std::min<int64_t>(lines, list.RowCount());
    float h = 0;
    for (int32_t r = 0; r < held; ++r) h += list.GetRowHeight(r);
    h += static_cast<float>(lines - held) * m.lineHeight;
    h += list.shownHeaderHeight + 2 * (border + list.marginY);
    e->naturalh = koTruncateCoordinate(h);
  }
  return 0;
}

// Widens the column for a cell that needs the width.
void FitColumn(GKiupMatrix& m, int32_t column, float needed) {
  GKListBox& list = m.List();
  if (column < list.ColumnCount() && needed > list.ColumnEntry(column).width) m.SetColumnWidth(column, needed);
}

// Why the matrix may not take the element as its own, null when it may.
const char* CellRefusal(Ihandle* e, const Ihandle* element) {
  if (element->parent == e) return nullptr;
  if (element == e) return "is the matrix itself";
  if (element->type == DIALOG_) return "is a dialog";
  if (iupIsSelfOrAncestor(element, e)) return "holds the matrix";
  if (element->parent) return "is held elsewhere";
  return nullptr;
}

// The element a cell shows: only one the matrix holds as its child. A free
// element is appended to the matrix and mapped; one held elsewhere (a
// dialog's, another matrix's, a dialog itself, the matrix or what holds it)
// stays where it is, refused with one line: a second holder would let its
// widget go with either. Null when the cell shows nothing: no such element,
// a refusal, or an element without a widget of its own (which leaves the
// matrix again).
Ihandle* TakeCellElement(Ihandle* e, Ihandle* element, const char* name) {
  if (!element) return nullptr;
  if (const char* refusal = CellRefusal(e, element)) {
    LogPrintf(g_game_log, "iup: a matrix cell does not take the %s named \"%s\": it %s\n",
              element->type ? element->type : "element", name, refusal);
    return nullptr;
  }
  const bool taken = element->parent != e;
  if (taken && !IupAppend(e, element)) return nullptr;
  if (!element->native) {
    const ElementRef matrix(e), named(element);
    IupMap(element);
    // A MAP_CB of a dialog inside it may destroy it, or the matrix, or move
    // it elsewhere.
    if (!matrix || !named || element->parent != e) return nullptr;
  }
  if (element->native && koElementOfTarget(element->native) == element) return element;
  if (taken) IupDetach(element);
  return nullptr;
}

void SetCellContents(Ihandle* e, GKiupMatrix& m, int32_t line, int32_t column, const char* value) {
  GKListBox& list = m.List();
  const int32_t row = line - 1;
  const char* text = value ? value : "";
  const bool names = column != 0 && std::strstr(text, kAutoName) != nullptr;
  // A cell outside the grid has nowhere to go.
  if (row < 0 || row >= list.RowCount() || column < 0 || column >= list.ColumnCount()) return;
  GKWnd* cell = list.Cell(row, column);
  if (cell && m.IsTextCell(cell) && !names) {
    cell->SetProperty(WNDPROP_LABEL, &text);
  } else {
    if (cell) {
      list.SetCell(nullptr, row, column);
      m.DropCell(cell);
    }
    cell = nullptr;
    if (names) {
      Ihandle* element = TakeCellElement(e, koNamedElement("L:C", text), text);
      if (!element) return;
      cell = element->native;
      m.AdoptElementCell(cell);
    } else {
      cell = m.MakeTextCell(text);
    }
  }
  // Colour, alignment, size, then into the list.
  const float columnWidth = column < list.ColumnCount() ? list.ColumnEntry(column).width : 0;
  float needed = cell->width;
  if (m.IsTextCell(cell)) {
    cell->SetSize(columnWidth, m.lineHeight);
    auto* label = static_cast<GKLabel*>(cell);
    needed = (label->Text() ? label->Text()->GetTextWidth() : 0) + kTextPadding;
  }
  int32_t alignment = m.ColumnAlignment(column);
  cell->SetProperty(WNDPROP_ALIGNMENT, &alignment);
  list.SetCell(cell, row, column);
  m.PaintCell(row, column);
  FitColumn(m, column, needed);
}

// "n" or "n-k": k (1; a negative k: all there are) taken out at n.
void DeleteRange(const char* value, int32_t count, void (*many)(GKiupMatrix&, int32_t, int32_t), GKiupMatrix& m) {
  int32_t n = 0, k = 1;
  const char* end = nullptr;
  if (!Int(value, n, &end)) return;
  if (*end == '-' && !Int(end + 1, k)) return;
  // A negative k takes all there are; the deletions cut a larger one.
  if (k < 0) k = count;
  if (k > 0) many(m, n, k);
}

void SetColumnColours(GKiupMatrix& m, int32_t column, const char* value, bool text) {
  GKListBox& list = m.List();
  for (int32_t r = 0; r < list.RowCount(); ++r) {
    GKWnd* cell = column < list.ColumnCount() ? list.Cell(r, column) : nullptr;
    if (!cell) break;
    if (text) cell->SetFgColor(ParseColour(value).data());
    else m.Override(cell, ParseColour(value));
  }
}

void SetLineColours(GKiupMatrix& m, int32_t line, const char* value, bool text) {
  GKListBox& list = m.List();
  if (line < 1 || line > list.RowCount()) return;
  for (int32_t c = 0; c < list.ColumnCount(); ++c) {
    GKWnd* cell = list.Cell(line - 1, c);
    if (!cell) break;
    if (text) cell->SetFgColor(ParseColour(value).data());
    else m.Override(cell, ParseColour(value));
  }
}

void SetHeaderColour(GKiupMatrix& m, int32_t column, const char* value) {
  m.SetHeaderTextColour(column, ParseColour(value));
}

// How many of the wanted columns the grid still has room for (said in the
// log when that is fewer).
int32_t RoomForColumns(const GKListBox& list, const char* name, int32_t value, int32_t wanted) {
  const int32_t room = std::max(0, GKiupMatrix::kMaxColumns + 1 - list.ColumnCount());
  if (wanted <= room) return wanted;
  LogPrintf(g_game_log, "iup: a matrix holds at most %d columns; %s=%d asked for more\n", GKiupMatrix::kMaxColumns, name, value);
  return room;
}

// The names from NUMCOL to VSCROLLVISIBILITY; false for other names.
bool SetGridName(Ihandle* e, GKiupMatrix& m, std::string_view n, const char* value) {
  GKListBox& list = m.List();
  MatrixData& data = *m.Data();
  int32_t v = 0;
  if (n == "NUMCOL") {
    if (value && Int(value, v)) {
      m.SetColumnWidth(0, 0);
      // All of them at once: one move per row, however many there are.
      const int32_t added = v > 0 ? RoomForColumns(list, "NUMCOL", v, v) : 0;
      if (added > 0) {
        list.InsertColumns(1, added, kDefaultColumnWidth);
        m.InsertAlignment(1, 0, added);
      }
    }
  } else if (n == "NUMLIN") {
    if (value && Int(value, v)) m.GrowRows(v);
  } else if (n == "NUMCOL_VISIBLE") {
    if (value && Int(value, v)) m.visibleColumns = static_cast<float>(v);
  } else if (n == "NUMLIN_VISIBLE") {
    if (value && Int(value, v)) {
      m.visibleLines = static_cast<float>(v);
      m.GrowRows(v);
    }
  } else if (n == "ADDCOL") {
    if (value && Int(value, v) && RoomForColumns(list, "ADDCOL", v, 1) == 1) {
      const int32_t at = list.InsertColumn(v, -1);
      m.InsertAlignment(at, 1);
    }
  } else if (n == "DELCOL") {
    if (value)
      DeleteRange(
          value, list.ColumnCount(), [](GKiupMatrix& w, int32_t c, int32_t k) { w.DeleteColumns(c, k); }, m);
  } else if (n == "ADDLIN") {
    if (value && Int(value, v)) m.GrowRows(list.RowCount() + 1);
  } else if (n == "DELLIN") {
    if (value)
      DeleteRange(
          value, list.RowCount(), [](GKiupMatrix& w, int32_t l, int32_t k) { w.DeleteRows(RowOfLine(l), k); }, m);
  } else if (n == "MARKED") {
    m.SetMarked(value);
  } else if (n == "MARK_MODE") {
    if (!value) return true;
    const std::string_view mode = value;
    if (mode == "NO") data.markMode = 0;
    else if (mode == "COL") data.markMode = 1;
    else if (mode == "LIN") data.markMode = 2;
    else if (mode == "CELL") data.markMode = 3;
  } else if (n == "FGCOLOR") {
    m.highlight = ParseColour(value);
  } else if (n == "BGCOLOR") {
    m.normal = ParseColour(value);
  } else if (n == "VSCROLLVISIBILITY") {
    if (!value) return true;
    const uint32_t always = 0x1000000;
    list.SetFlags(std::string_view(value) == "YES" ? (list.flags | always) : (list.flags & ~always));
  } else {
    return false;
  }
  (void)e;
  return true;
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, name, kRecordName)) return;
  MatrixData* data = Data(e);
  if (!data) return;
  // Painting cells raises the colour callbacks, which may destroy the
  // matrix: its widget stays allocated until this ends.
  const WindowDispatchScope scope;
  GKiupMatrix& m = *data->widget;
  GKListBox& list = m.List();
  if (SetGridName(e, m, name, value)) return;
  const char* text = value ? value : "";
  int32_t line = 0, column = 0;
  const char* rest = nullptr;
  if (Cell(name, line, column)) {
    if (line > 0) SetCellContents(e, m, line, column, text);
    else if (column > 0) list.SetColumnTitle(column, text);
    else if (column == 0 && line == 0) list.SetColumnTitle(0, text);
  } else if ((rest = After(name, "WIDTH")) && Int(rest, column)) {
    int32_t w = 0;
    if (Int(text, w)) m.SetColumnWidth(column, static_cast<float>(w));
  } else if ((rest = After(name, "HEIGHT")) && Int(rest, line)) {
    int32_t h = 0;
    if (Int(text, h)) m.SetLineHeight(line, static_cast<float>(h));
  } else if ((rest = After(name, "ALIGNMENT")) && Int(rest, column)) {
    const std::string_view v = text;
    m.SetColumnAlignment(column, v == "ALEFT" ? 1 : v == "ACENTER" ? 0 : 2);
  } else if ((rest = After(name, "FGCOLOR")) && Cell(rest, line, column)) {
    if (line == 0) SetHeaderColour(m, column, text);
    else if (line > 0 && line <= list.RowCount() && column >= 0 && column < list.ColumnCount())
      if (GKWnd* cell = list.Cell(line - 1, column)) cell->SetFgColor(ParseColour(text).data());
  } else if ((rest = After(name, "FGCOLOR*:")) && Int(rest, column)) {
    SetColumnColours(m, column, text, true);
  } else if ((rest = After(name, "FGCOLOR")) && Int(rest, line) && std::strstr(rest, ":*")) {
    if (line == 0) SetHeaderColour(m, 0, text);
    else SetLineColours(m, line, text, true);
  } else if ((rest = After(name, "BGCOLOR")) && Cell(rest, line, column)) {
    if (line > 0 && line <= list.RowCount() && column >= 0 && column < list.ColumnCount())
      if (GKWnd* cell = list.Cell(line - 1, column)) m.Override(cell, ParseColour(text));
  } else if ((rest = After(name, "BGCOLOR*:")) && Int(rest, column)) {
    SetColumnColours(m, column, text, false);
  } else if ((rest = After(name, "BGCOLOR")) && Int(rest, line) && std::strstr(rest, ":*")) {
    SetLineColours(m, line, text, false);
  } else if ((rest = After(name, "SHOW")) && Cell(rest, line, column)) {
    // Line L as every other cell address counts it: list row L - 1.
    list.ScrollToCell(RowOfLine(line), column);
  } else {
    koSetAttribute(e, name, value);
  }
}

char* Numbered(char* buffer, size_t size, int32_t n) {
  std::snprintf(buffer, size, "%d", n);
  return buffer;
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  MatrixData* data = Data(e);
  if (!data || !koGetAttribute(e, "WID")) return nullptr;
  GKiupMatrix& m = *data->widget;
  GKListBox& list = m.List();
  const std::string_view n = name;
  int32_t line = 0, column = 0;
  if (Cell(name, line, column) && line != 0 && column != 0) return const_cast<char*>(m.CellText(RowOfLine(line), column));
  if (n == "VALUE") {
    const char* text = m.CellText(data->currentLine, data->currentColumn);
    return text && *text ? const_cast<char*>(text) : nullptr;
  }
  if (n == "MARKED") {
    m.GetMarked(data->marked);
    return data->marked.data();
  }
  if (n == "NUMLIN") return Numbered(data->lines, sizeof data->lines, list.RowCount());
  if (n == "NUMCOL") return Numbered(data->columns, sizeof data->columns, list.ColumnCount());
  return koGetAttribute(e, name);
}

}  // namespace komatrix

void IupMatrixOpen() {
  Iclass* iclass = iupCpiCreateNewClass("matrix", "n");
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &komatrix::Create);
  iupCpiSetClassMethod(iclass, "DESTROY", &komatrix::Destroy);
  iupCpiSetClassMethod(iclass, "MAP", &komatrix::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &komatrix::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &koControlStoreCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &koControlPlaceNative);
  iupCpiSetClassMethod(iclass, "SETATTR", &komatrix::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &komatrix::GetAttr);
}

namespace {

std::string MatrixAttributeName(const char* name, int line, int column) {
  const std::string l = line == -1 ? "*" : std::to_string(line);
  const std::string c = column == -1 ? "*" : std::to_string(column);
  return std::string(name) + l + ":" + c;
}

}  // namespace

void IupMatSetAttribute(Ihandle* element, const char* name, int line, int column, const char* value) {
  if (!element || !name) return;
  iupCpiSetAttribute(element, MatrixAttributeName(name, line, column).c_str(), value);
}

char* IupMatGetAttribute(Ihandle* element, const char* name, int line, int column) {
  if (!element || !name) return nullptr;
  return IupGetAttribute(element, MatrixAttributeName(name, line, column).c_str());
}
