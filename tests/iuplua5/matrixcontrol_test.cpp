// The matrix: the grid's sizes, lines and columns, cells of text or of
// other elements, widths, alignments and colours; the current cell, marks,
// the editor and the callbacks the list's commands raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkedit.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "iuplua5/gkiupmatrix.h"
#include "tests/iuplua5/controlfixture.h"
#include "tests/support/capturedlog.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// Each callback's answer, by name.
inline int g_answer = IUP_DEFAULT;
int Answering(Ihandle* e, std::span<const Ivalue> args) {
  controltest::Seen(e, args);
  return g_answer;
}
// Answers the colour (10, 20, 30, 255) with -2.
int ColourCb(Ihandle*, std::span<const Ivalue> args) {
  const uint32_t rgba[4] = {10, 20, 30, 255};
  for (int i = 0; i < 4; ++i) *args[static_cast<size_t>(2 + i)].out = rgba[i];
  return IUP_DEFAULT;
}

class Matrix : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    IupMatrixOpen();
    IupSetFunction("answering", Answering);
    IupSetFunction("colour", ColourCb);
    g_answer = IUP_DEFAULT;
    e = IupCreate("matrix", nullptr);
    ASSERT_NE(e, nullptr);
    auto* data = static_cast<MatrixData*>(static_cast<void*>(IupGetAttribute(e, "MATRIX_DATA")));
    ASSERT_NE(data, nullptr);
    m = data->widget;
    d = data;
  }
  void TearDown() override {
    SetLinearLighting(false);
    ControlTest::TearDown();
  }
  // NUMCOL 3, NUMLIN 3, mapped in a dialog.
  void Grid() {
    IupSetAttribute(e, "NUMCOL", "3");
    IupSetAttribute(e, "NUMLIN", "3");
    MapInDialog(e);
  }
  CmdData Packed(int32_t row, int32_t column) {
    CmdData data;
    data.words[0] = (row & 0xFFFF) | (column << 16);
    return data;
  }
  void Click(int32_t row, int32_t column) {
    const CmdData data = Packed(row, column);
    m->HandleCommand(m->List().id, WNDCMD_LISTSELECT, &data);
  }
  std::vector<float> Colour(int32_t row, int32_t column) {
    GKWnd* cell = m->List().Cell(row, column);
    float rgba[4] = {-1, -1, -1, -1};
    if (auto* label = dynamic_cast<GKLabel*>(cell); label && label->Background())
      return std::vector<float>(label->Background()->Color(), label->Background()->Color() + 4);
    return std::vector<float>(rgba, rgba + 4);
  }
  Ihandle* e = nullptr;
  GKiupMatrix* m = nullptr;
  MatrixData* d = nullptr;
};

TEST_F(Matrix, CellsCountsAndReadsOnlyWhenMapped) {
  IupSetAttribute(e, "NUMCOL", "3");
  IupSetAttribute(e, "NUMLIN", "2");
  EXPECT_EQ(e->iclass->getattr(e, "NUMCOL"), nullptr);  // not mapped: nothing answers
  MapInDialog(e);
  IupSetAttribute(e, "1:2", "hello");
  EXPECT_STREQ(IupGetAttribute(e, "1:2"), "hello");
  EXPECT_STREQ(IupGetAttribute(e, "NUMCOL"), "4");
  EXPECT_STREQ(IupGetAttribute(e, "NUMLIN"), "2");
  EXPECT_EQ(IupGetAttribute(e, "2:3"), nullptr);  // empty
  EXPECT_EQ(IupGetAttribute(e, "9:9"), nullptr);  // outside
  // A cell outside the grid makes nothing (the sanitizer sees a leak).
  IupSetAttribute(e, "9:1", "nowhere");
  IupSetAttribute(e, "1:9", "nowhere");
  EXPECT_EQ(e->iclass->getattr(e, "9:1"), nullptr);
  IupSetAttribute(e, "1:2", "again");
  EXPECT_STREQ(IupMatGetAttribute(e, "", 1, 2), "again");
  IupMatSetAttribute(e, "", 2, 1, "set");
  EXPECT_STREQ(IupGetAttribute(e, "2:1"), "set");
  // A value naming no element leaves the cell empty.
  IupSetAttribute(e, "2:1", "(iupluaauto 0xdead)");
  EXPECT_EQ(e->iclass->getattr(e, "2:1"), nullptr);
  // An element named in a cell shows its widget there.
  Ihandle* button = IupButton("b", nullptr);
  IupSetHandle("(iupluaauto 1)", button);
  IupSetAttribute(e, "2:2", "(iupluaauto 1)");
  ASSERT_NE(button->native, nullptr);
  EXPECT_EQ(m->List().Cell(1, 2), button->native);
  EXPECT_EQ(button->native->owner, m);
  // Destroyed elsewhere, it leaves the grid.
  IupDestroy(button);
  EXPECT_EQ(m->List().Cell(1, 2), nullptr);
  IupSetAttribute(e, "2:2", "text again");
  EXPECT_STREQ(IupGetAttribute(e, "2:2"), "text again");
}

TEST_F(Matrix, LinesAndColumnsGrowAndGoAsTold) {
  Grid();
  IupSetAttribute(e, "NUMLIN", "8");
  IupSetAttribute(e, "NUMLIN", "5");
  EXPECT_EQ(m->List().RowCount(), 8);
  IupSetAttribute(e, "DELLIN", "5-4");
  EXPECT_EQ(m->List().RowCount(), 4);
  IupSetAttribute(e, "ADDLIN", "1");
  EXPECT_EQ(m->List().RowCount(), 5);
  IupSetAttribute(e, "ADDLIN", "x");
  EXPECT_EQ(m->List().RowCount(), 5);
  for (int line = 1; line <= 5; ++line)
    IupSetAttribute(e, (std::to_string(line) + ":1").c_str(), std::to_string(line).c_str());
  // Marks and the current line follow the lines they were on.
  IupSetAttribute(e, "MARK_MODE", "LIN");
  IupSetAttribute(e, "MARKED", "L01001");
  d->currentLine = 4;
  IupSetAttribute(e, "DELLIN", "2-3");
  EXPECT_EQ(m->List().RowCount(), 2);
  EXPECT_STREQ(IupGetAttribute(e, "1:1"), "1");
  EXPECT_STREQ(IupGetAttribute(e, "2:1"), "5");
  EXPECT_STREQ(IupGetAttribute(e, "MARKED"), "L01");
  EXPECT_EQ(d->currentLine, 1);
  IupSetAttribute(e, "DELLIN", "2");
  EXPECT_EQ(d->currentLine, -1);
  IupSetAttribute(e, "ADDLIN", "1");
  IupSetAttribute(e, "DELCOL", "1-0");
  EXPECT_EQ(m->List().ColumnCount(), 4);
  IupSetAttribute(e, "DELCOL", "2");
  EXPECT_EQ(m->List().ColumnCount(), 3);
  // The title column stays whatever is asked; new lines still get a title.
  IupSetAttribute(e, "DELCOL", "0--1");
  EXPECT_EQ(m->List().ColumnCount(), 3);
  IupSetAttribute(e, "DELCOL", "1--1");
  EXPECT_EQ(m->List().ColumnCount(), 1);
  IupSetAttribute(e, "ADDLIN", "0");
  EXPECT_EQ(m->List().RowCount(), 3);
}

// A script's counts of billions make the grid's largest size (said once
// per attribute) or take out what there is, without spinning through the
// count.
TEST_F(Matrix, HugeCountsStopAtTheGridsLimits) {
  Grid();
  {
    kestest::CapturedLog log;
    IupSetAttribute(e, "NUMCOL", "444444443");
    IupSetAttribute(e, "ADDCOL", "2");
    EXPECT_EQ(m->List().ColumnCount(), GKiupMatrix::kMaxColumns + 1);  // with column 0
    EXPECT_EQ(log.text,
              "iup: a matrix holds at most 256 columns; NUMCOL=444444443 asked for more\n"
              "iup: a matrix holds at most 256 columns; ADDCOL=2 asked for more\n");
  }
  IupSetAttribute(e, "3:256", "last");
  EXPECT_STREQ(IupGetAttribute(e, "3:256"), "last");
  IupSetAttribute(e, "DELCOL", "2-2000000000");
  EXPECT_EQ(m->List().ColumnCount(), 2);
  {
    kestest::CapturedLog log;
    IupSetAttribute(e, "NUMLIN", "2000000000");
    IupSetAttribute(e, "ADDLIN", "1");
    EXPECT_EQ(m->List().RowCount(), GKiupMatrix::kMaxRows);
    EXPECT_EQ(log.text,
              "iup: a matrix holds at most 16384 rows; 2000000000 were asked for\n"
              "iup: a matrix holds at most 16384 rows; 16385 were asked for\n");
  }
  IupSetAttribute(e, "16384:1", "last");
  EXPECT_STREQ(IupGetAttribute(e, "16384:1"), "last");
  IupSetAttribute(e, "DELLIN", "2-2000000000");
  EXPECT_EQ(m->List().RowCount(), 1);
  IupSetAttribute(e, "NUMLIN", "2");
  IupSetAttribute(e, "2:1", "again");
  EXPECT_STREQ(IupGetAttribute(e, "2:1"), "again");
}

// NUMCOL's columns come, and a range of columns goes, in one step: the
// columns after them move over with their cells, their titles (the header
// buttons numbered by their new places) and their alignments; the cells of
// the columns that go leave the grid (an element's detached from the
// matrix), and a current cell in the first of them is let go.
TEST_F(Matrix, ColumnRangesMoveTheColumnsAfterThem) {
  Grid();
  const auto expectColumn = [this](int32_t column, const char* title, int32_t alignment) {
    SCOPED_TRACE(testing::Message() << "column " << column);
    const GKButton* header = m->List().ColumnEntry(column).header.get();
    if (!title) {
      EXPECT_EQ(header, nullptr);
    } else {
      ASSERT_NE(header, nullptr);
      const char* caption = nullptr;
      const_cast<GKButton*>(header)->GetProperty(WNDPROP_LABEL, &caption);
      EXPECT_STREQ(caption, title);
      EXPECT_EQ(header->id, static_cast<CmdId>(column));
    }
    EXPECT_EQ(m->ColumnAlignment(column), alignment);
  };
  IupSetAttribute(e, "0:1", "A");
  IupSetAttribute(e, "0:2", "B");
  IupSetAttribute(e, "0:3", "C");
  IupSetAttribute(e, "1:1", "a1");
  IupSetAttribute(e, "2:2", "b2");
  IupSetAttribute(e, "3:3", "c3");
  IupSetAttribute(e, "ALIGNMENT3", "ARIGHT");

  IupSetAttribute(e, "NUMCOL", "2");
  ASSERT_EQ(m->List().ColumnCount(), 6);
  // (The class's own answer: a cell it finds empty reads as the value once set.)
  EXPECT_EQ(e->iclass->getattr(e, "1:1"), nullptr);
  EXPECT_EQ(e->iclass->getattr(e, "1:2"), nullptr);
  EXPECT_STREQ(IupGetAttribute(e, "1:3"), "a1");
  EXPECT_STREQ(IupGetAttribute(e, "2:4"), "b2");
  EXPECT_STREQ(IupGetAttribute(e, "3:5"), "c3");
  expectColumn(1, nullptr, 0);
  expectColumn(2, nullptr, 0);
  expectColumn(3, "A", 0);
  expectColumn(5, "C", 2);

  Ihandle* button = IupButton("b", nullptr);
  IupSetHandle("(iupluaauto 1)", button);
  IupSetAttribute(e, "2:3", "(iupluaauto 1)");
  const GKWnd* buttonWidget = button->native;
  ASSERT_EQ(m->List().Cell(1, 3), buttonWidget);
  d->currentLine = 1;
  d->currentColumn = 3;
  IupSetAttribute(e, "DELCOL", "3-2");
  ASSERT_EQ(m->List().ColumnCount(), 4);
  EXPECT_STREQ(IupGetAttribute(e, "3:3"), "c3");
  EXPECT_EQ(e->iclass->getattr(e, "2:2"), nullptr);
  expectColumn(3, "C", 2);
  EXPECT_EQ(button->parent, nullptr);
  EXPECT_EQ(d->currentLine, -1);
  // No row keeps a slot past the columns that are left, nor the button.
  for (int32_t row = 0; row < m->List().RowCount(); ++row) {
    const std::vector<GKWnd*>& slots = m->List().RowEntry(row).items;
    EXPECT_LE(slots.size(), 4u) << row;
    EXPECT_EQ(std::count(slots.begin(), slots.end(), buttonWidget), 0) << row;
  }

  // More than there are: up to the last.
  IupSetAttribute(e, "DELCOL", "2-9");
  EXPECT_STREQ(IupGetAttribute(e, "NUMCOL"), "2");
  expectColumn(1, nullptr, 0);
  IupDestroy(button);
}

// Rows taken out leave their entries for rows to come. A column step moves
// only the rows in use, so a grid that once had many rows costs what the
// rows it has now cost; a row made afterwards takes a cell in any column.
TEST_F(Matrix, ColumnStepsMoveOnlyTheRowsInUse) {
  Grid();
  IupSetAttribute(e, "NUMLIN", "40");
  IupSetAttribute(e, "DELLIN", "1-38");
  const GKListBox& list = m->List();
  ASSERT_EQ(list.RowCount(), 2);
  ASSERT_EQ(list.RowCapacity(), 40);
  std::vector<size_t> spare;
  for (int32_t row = list.RowCount(); row < list.RowCapacity(); ++row) spare.push_back(list.RowEntry(row).items.size());

  IupSetAttribute(e, "NUMCOL", "200");
  IupSetAttribute(e, "DELCOL", "1-100");
  ASSERT_EQ(list.ColumnCount(), 104);
  for (int32_t row = list.RowCount(); row < list.RowCapacity(); ++row)
    EXPECT_EQ(list.RowEntry(row).items.size(), spare[static_cast<size_t>(row - list.RowCount())]) << row;

  IupSetAttribute(e, "NUMLIN", "5");
  IupSetAttribute(e, "5:103", "last");
  EXPECT_STREQ(IupGetAttribute(e, "5:103"), "last");
  for (int32_t row = 0; row < list.RowCount(); ++row) EXPECT_LE(list.RowEntry(row).items.size(), 104u) << row;
}

// Lines grown again after lines went look and read as new ones, whatever
// was done to the titles of the lines that went (their text, colours,
// height, alignment, width) or nothing: drawn, and title by title, as a
// matrix whose lines are new and whose columns were changed alike, each
// alone on the screen.
TEST_F(Matrix, LinesGrownAgainAreAsNewWhateverTheirTitlesHadBeen) {
  struct Change {
    const char* name;
    const char* value;
    bool ofColumn;  // the column's own state changes too, as for the new one
  };
  const Change changes[] = {{"1:0", "t", false},          {"FGCOLOR2:0", "255 0 0", false},
                            {"BGCOLOR3:0", "0 0 255", false}, {"HEIGHT2", "40", false},
                            {"ALIGNMENT0", "ARIGHT", true},   {"WIDTH0", "50", true},
                            {"", nullptr, false}};
  kestest::RecordingGKGL gl;
  // What is drawn of the matrix and of each line's title: text, colours,
  // size, alignment, font height and flags.
  struct Seen {
    std::vector<std::string> drawn;
    std::vector<std::string> titles;
  };
  // Made, shown at the same place and its lines grown: changed is called
  // before the lines are grown (new) or after (grown again, once drawn).
  const auto seen = [&gl](const std::function<void(Ihandle*)>& changed, bool again) {
    Ihandle* matrix = IupCreate("matrix", nullptr);
    IupSetAttribute(matrix, "NUMCOL", "2");
    // Wide enough for a title: one wider would widen the column for good.
    IupSetAttribute(matrix, "WIDTH0", "80");
    Ihandle* dialog = MapInDialog(matrix);
    IupShowXY(dialog, 10, 10);
    if (again) {
      IupSetAttribute(matrix, "NUMLIN", "3");
      IupSetAttribute(matrix, "1:1", "before");
      changed(matrix);
      matrix->native->Draw(&gl);
      IupSetAttribute(matrix, "DELLIN", "2");
      IupSetAttribute(matrix, "DELLIN", "1-2");
    } else {
      changed(matrix);
    }
    IupSetAttribute(matrix, "NUMLIN", "3");
    for (const char* line : {"1", "2", "3"}) IupSetAttribute(matrix, (std::string(line) + ":1").c_str(), line);
    Seen s;
    gl.ClearCalls();
    matrix->native->Draw(&gl);
    s.drawn = gl.Calls();
    auto* data = static_cast<MatrixData*>(static_cast<void*>(IupGetAttribute(matrix, "MATRIX_DATA")));
    for (int32_t row = 0; row < data->widget->List().RowCount(); ++row) {
      auto* title = dynamic_cast<GKLabel*>(data->widget->List().Cell(row, 0));
      if (!title || !title->Text() || !title->Background()) {
        s.titles.push_back("no title label");
        continue;
      }
      std::string line = "\"" + title->Text()->text + "\"";
      for (const float* colour : {static_cast<const float*>(title->Text()->color), title->Background()->Color()})
        for (int i = 0; i < 4; ++i) line += " " + std::to_string(colour[i]);
      for (const float v : {title->width, title->height, title->fontHeight}) line += " " + std::to_string(v);
      line += " " + std::to_string(title->alignment) + " " + std::to_string(title->flags);
      s.titles.push_back(line);
    }
    IupDestroy(dialog);
    return s;
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.value ? c.name : "unchanged");
    const auto change = [&c](Ihandle* matrix) {
      if (c.value) IupSetAttribute(matrix, c.name, c.value);
    };
    const Seen fresh = seen(
        [&](Ihandle* matrix) {
          if (c.ofColumn) change(matrix);
        },
        false);
    const Seen grown = seen(change, true);
    EXPECT_EQ(grown.titles, fresh.titles);
    EXPECT_EQ(grown.drawn, fresh.drawn);
    EXPECT_EQ(fresh.titles.size(), 3u);
    EXPECT_FALSE(fresh.drawn.empty());
  }
}

TEST_F(Matrix, WideTextsWidenTheirColumnAndAlignmentsAreLeftCentreOrRight) {
  Grid();
  IupSetAttribute(e, "1:1", "a");
  const std::string wide(40, 'W');
  IupSetAttribute(e, "2:1", wide.c_str());
  auto* label = dynamic_cast<GKLabel*>(m->List().Cell(1, 1));
  ASSERT_NE(label, nullptr);
  const float needed = label->Text()->GetTextWidth() + 10;
  ASSERT_GT(needed, 100);
  EXPECT_FLOAT_EQ(m->List().ColumnEntry(1).width, needed);
  EXPECT_FLOAT_EQ(m->List().Cell(0, 1)->width, needed);
  struct Case {
    const char* value;
    int32_t alignment;
  };
  for (const Case& c : {Case{"ALEFT", 1}, Case{"ACENTER", 0}, Case{"ARIGHT", 2}, Case{"left", 2}, Case{"", 2}}) {
    IupSetAttribute(e, "ALIGNMENT1", c.value);
    EXPECT_EQ(label->alignment, c.alignment) << c.value;
  }
}

TEST_F(Matrix, CellColoursFollowCallbacksOverridesAndTheLinearRule) {
  Grid();
  IupSetAttribute(e, "1:1", "a");
  IupSetAttribute(e, "1:2", "b");
  EXPECT_EQ(Colour(0, 1), (std::vector<float>{0.6f, 0.6f, 0.6f, 1}));
  IupSetAttribute(e, "BGCOLOR1:1", "255 0 0");
  IupSetAttribute(e, "BGCOLOR1:1", "0 255 0");
  EXPECT_EQ(Colour(0, 1), (std::vector<float>{0, 1, 0, 1}));
  // A BGCOLOR_CB answering -2 wins over the override.
  IupSetAttribute(e, "BGCOLOR_CB", "colour");
  m->PaintCell(0, 1);
  EXPECT_EQ(Colour(0, 1), (std::vector<float>{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}));
  // In linear colour an override and a callback of the same numbers agree.
  SetLinearLighting(true);
  IupSetAttribute(e, "BGCOLOR1:2", "10 20 30");
  const std::vector<float> overridden = Colour(0, 2);
  m->PaintCell(0, 2);
  EXPECT_EQ(Colour(0, 2), overridden);
  float once[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1};
  CopyColorToLinear(once, once);
  EXPECT_FLOAT_EQ(overridden[0], once[0]);
}

TEST_F(Matrix, ClicksMoveTheCurrentCellUnlessLeavingIsRefused) {
  Grid();
  IupSetAttribute(e, "2:3", "cell");
  for (const char* cb : {"LEAVEITEM_CB", "ENTERITEM_CB", "CLICK_CB"}) IupSetAttribute(e, cb, "answering");
  Click(1, 3);
  EXPECT_EQ(controltest::g_seen, (std::vector<std::string>{"cb 0 -1", "cb 2 3", "cb 2 3      "}));
  EXPECT_STREQ(IupGetAttribute(e, "VALUE"), "cell");
  EXPECT_TRUE(m->RowMarked(1));
  // A click on column 0 makes column 1 current.
  Click(0, 0);
  EXPECT_EQ(d->currentLine, 0);
  EXPECT_EQ(d->currentColumn, 1);
  EXPECT_FALSE(m->RowMarked(1));
  // Leaving refused: nothing moves, nothing more is raised.
  controltest::g_seen.clear();
  g_answer = IUP_IGNORE;
  Click(2, 2);
  EXPECT_EQ(controltest::g_seen.size(), 1u);
  EXPECT_EQ(d->currentLine, 0);
  EXPECT_TRUE(m->RowMarked(0));
  // A title click: CLICK_CB with line 0, the current cell stays.
  g_answer = IUP_DEFAULT;
  controltest::g_seen.clear();
  CmdData column;
  column.words[0] = 2;
  m->HandleCommand(m->List().id, WNDCMD_HEADERCLICK, &column);
  EXPECT_EQ(controltest::g_seen, (std::vector<std::string>{"cb 0 2      "}));
  EXPECT_EQ(d->currentLine, 0);
}

TEST_F(Matrix, TheEditorStoresOnEnterOrAClickAndKeepsOnEscape) {
  IupSetAttribute(e, "NUMCOL", "3");
  IupSetAttribute(e, "NUMLIN", "3");
  IupShow(MapInDialog(e));
  IupSetAttribute(e, "1:1", "old");
  IupSetAttribute(e, "2:1", "other");
  Click(0, 1);
  IupSetAttribute(e, "EDITION_CB", "answering");
  g_answer = IUP_IGNORE;
  m->HandleCommand(m->List().id, WNDCMD_LISTACTIVATE, nullptr);
  EXPECT_EQ(m->edited, nullptr);
  g_answer = IUP_DEFAULT;
  struct Case {
    const char* how;
    int32_t code;
    const char* reads;
  };
  for (const Case& c : {Case{"escape", WNDCMD_ESCAPE, "old"}, Case{"enter", WNDCMD_ENTER, "new"},
                        Case{"lost focus", WNDCMD_EDITLOSTFOCUS, "newer"}}) {
    m->HandleCommand(m->List().id, WNDCMD_LISTACTIVATE, nullptr);
    ASSERT_NE(m->edited, nullptr) << c.how;
    EXPECT_STREQ(m->Editor().Text(), IupGetAttribute(e, "1:1")) << c.how;
    m->Editor().SetText(c.code == WNDCMD_ESCAPE ? "ignored" : c.reads);
    m->HandleCommand(m->Editor().id, c.code, nullptr);
    EXPECT_EQ(m->edited, nullptr) << c.how;
    EXPECT_FALSE(m->Editor().IsShown()) << c.how;
    EXPECT_STREQ(IupGetAttribute(e, "1:1"), c.reads) << c.how;
  }
  // A click on another cell ends the edit keeping the text.
  m->HandleCommand(m->List().id, WNDCMD_LISTACTIVATE, nullptr);
  m->Editor().SetText("clicked");
  Click(1, 1);
  EXPECT_EQ(m->edited, nullptr);
  EXPECT_STREQ(IupGetAttribute(e, "1:1"), "clicked");
}

// The editor's box shows the text fields' box colour, and their mouse-over
// box colour while the editor is hovered or holds the focus; in linear
// colour both are converted once. Its frame keeps the alpha blend.
TEST_F(Matrix, TheEditorsBoxTakesTheMouseOverColourWhileHoveredOrFocused) {
  // sRGB to linear, per channel, as the renderer defines it.
  const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  const auto expected = [&](int r, int g, int b, bool inLinear) {
    std::vector<float> rgba = {r / 255.0f, g / 255.0f, b / 255.0f, 128 / 255.0f};
    if (inLinear)
      for (int i = 0; i < 3; ++i) rgba[static_cast<size_t>(i)] = linear(rgba[static_cast<size_t>(i)]);
    return rgba;
  };
  GKSegmentedIcon alphaBlended;
  const int32_t alpha = 33;
  alphaBlended.SetProperty(WNDPROP_BLENDMODE, &alpha);
  for (const bool inLinear : {false, true}) {
    SCOPED_TRACE(inLinear ? "linear" : "sRGB");
    SetLinearLighting(inLinear);
    // Colours are read when the matrix is made.
    Ihandle* fresh = IupCreate("matrix", nullptr);
    ASSERT_NE(fresh, nullptr);
    IupSetAttribute(fresh, "NUMCOL", "2");
    IupSetAttribute(fresh, "NUMLIN", "2");
    IupShow(MapInDialog(fresh));
    IupSetAttribute(fresh, "1:1", "text");
    auto* data = static_cast<MatrixData*>(static_cast<void*>(IupGetAttribute(fresh, "MATRIX_DATA")));
    ASSERT_NE(data, nullptr);
    GKiupMatrix* matrix = data->widget;
    GKEdit& editor = matrix->Editor();
    const std::vector<float> normal = expected(20, 50, 50, inLinear), over = expected(42, 78, 78, inLinear);
    const auto boxIs = [&](const std::vector<float>& colour) {
      const float* c = editor.Frame().material.diffuse;
      for (size_t i = 0; i < 4; ++i)
        if (std::fabs(c[i] - colour[i]) > 1e-6f) return false;
      return true;
    };
    EXPECT_TRUE(boxIs(normal));
    EXPECT_EQ(editor.Frame().material.flags, alphaBlended.material.flags);
    // Hovered without the focus, then left.
    editor.OnMouseEnter();
    EXPECT_TRUE(boxIs(over));
    editor.OnMouseLeave();
    EXPECT_TRUE(boxIs(normal));
    // Editing: the editor takes the focus, and keeps the colour when the
    // pointer leaves it, until the edit ends.
    const CmdData cell = Packed(0, 1);
    matrix->HandleCommand(matrix->List().id, WNDCMD_LISTSELECT, &cell);
    matrix->HandleCommand(matrix->List().id, WNDCMD_LISTACTIVATE, nullptr);
    ASSERT_NE(matrix->edited, nullptr);
    EXPECT_TRUE(boxIs(over));
    editor.OnMouseEnter();
    editor.OnMouseLeave();
    EXPECT_TRUE(boxIs(over));
    matrix->HandleCommand(editor.id, WNDCMD_ENTER, nullptr);
    EXPECT_EQ(matrix->edited, nullptr);
    EXPECT_TRUE(boxIs(normal));
  }
}

TEST_F(Matrix, MarksAsTextByMode) {
  Grid();
  for (int line = 1; line <= 3; ++line)
    for (int column = 1; column <= 3; ++column) IupMatSetAttribute(e, "", line, column, "x");
  IupSetAttribute(e, "MARKED", "L010");
  EXPECT_EQ(std::vector<bool>({m->RowMarked(0), m->RowMarked(1), m->RowMarked(2)}),
            (std::vector<bool>{false, true, false}));
  struct Case {
    const char* mode;
    const char* reads;
  };
  for (const Case& c :
       {Case{"LIN", "L010"}, Case{"COL", "C000"}, Case{"CELL", "010010010"}, Case{"NO", ""}, Case{"bogus", ""}}) {
    IupSetAttribute(e, "MARK_MODE", c.mode);
    EXPECT_STREQ(IupGetAttribute(e, "MARKED"), c.reads) << c.mode;
  }
  // Short values count the missing characters as 0; groups per line.
  IupSetAttribute(e, "MARK_MODE", "LIN");
  IupSetAttribute(e, "MARKED", "L1");
  EXPECT_STREQ(IupGetAttribute(e, "MARKED"), "L100");
  IupSetAttribute(e, "MARKED", "000000111");
  EXPECT_STREQ(IupGetAttribute(e, "MARKED"), "L001");
  // A line has one mark: the last column's setting decides it.
  IupSetAttribute(e, "MARKED", "C001");
  EXPECT_STREQ(IupGetAttribute(e, "MARKED"), "L111");
  IupSetAttribute(e, "MARKED", "C010");
  EXPECT_STREQ(IupGetAttribute(e, "MARKED"), "L000");
}

// The elements shown in cells go as the matrix goes, whether a script
// destroys it or its own callback does (its widget lingering until the
// dispatch ends): one the matrix took as its child goes with it; one that
// another dialog holds is never taken, and lives on where it is.
int DestroyMatrix(Ihandle* self, std::span<const Ivalue>) {
  IupDestroy(self);
  return IUP_DEFAULT;
}

TEST_F(Matrix, ElementsInCellsGoTheSameWayHoweverTheMatrixGoes) {
  IupSetFunction("destroy-matrix", DestroyMatrix);
  for (const bool fromCallback : {false, true}) {
    SCOPED_TRACE(fromCallback ? "from its callback" : "by a script");
    Ihandle* matrix = IupCreate("matrix", nullptr);
    IupSetAttribute(matrix, "NUMCOL", "2");
    IupSetAttribute(matrix, "NUMLIN", "2");
    Ihandle* dialog = MapInDialog(matrix);
    Ihandle* own = IupButton("own", nullptr);
    Ihandle* foreign = IupButton("foreign", nullptr);
    Ihandle* elsewhere = MapInDialog(foreign);
    IupSetHandle("(iupluaauto own)", own);
    IupSetHandle("(iupluaauto foreign)", foreign);
    IupSetAttribute(matrix, "1:1", "(iupluaauto own)");
    IupSetAttribute(matrix, "1:2", "(iupluaauto foreign)");
    GKiupMatrix* widget = koControlRecordOf<MatrixData>(matrix)->widget;
    ASSERT_EQ(widget->List().Cell(0, 1), own->native);
    EXPECT_EQ(own->parent, matrix);
    Ihandle* const foreignHolder = foreign->parent;
    ASSERT_NE(foreignHolder, nullptr);
    EXPECT_EQ(widget->List().Cell(0, 2), nullptr);
    if (fromCallback) {
      IupSetAttribute(matrix, "ENTERITEM_CB", "destroy-matrix");
      const WindowDispatchScope scope;
      const CmdData data = Packed(1, 1);
      widget->List().SendToOwner(WNDCMD_LISTSELECT, data);
      EXPECT_FALSE(koIsLiveHandle(matrix));
    } else {
      IupDestroy(matrix);
    }
    EXPECT_FALSE(koIsLiveHandle(own));
    ASSERT_TRUE(koIsLiveHandle(foreign));
    EXPECT_EQ(foreign->parent, foreignHolder);
    ASSERT_NE(foreign->native, nullptr);
    IupDestroy(foreign);
    IupDestroy(elsewhere);
    IupDestroy(dialog);
  }
}

}  // namespace
