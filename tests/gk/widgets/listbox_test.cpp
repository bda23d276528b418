// The list box: the row array and its growth, where cells, rows and header
// buttons sit, the scroll bars and their ranges, the commands it handles and
// sends, the pointer (selection, double clicks, the busy flag, the capture
// and row drags), the border lines and the header buttons.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gk/widgets/gklistbox.h"
#include "gk/widgets/windowdisposal.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

// A window that records the commands climbing to it.
class CommandSink : public GKWnd {
 public:
  CommandSink() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN) {}
  void HandleCommand(CmdId, int32_t code, const CmdData* data) override {
    codes.push_back(code);
    pointers.push_back(data ? data->Pointer() : nullptr);
  }
  int HandleMouseButton(int32_t, float, float, int32_t) override {
    ++buttons;
    return 0;
  }
  std::vector<int32_t> codes;
  std::vector<void*> pointers;
  int buttons = 0;
};

// A cell that hands the event straight back to its list box while it is
// being given one; what the list box answered is kept.
class ReenteringCell : public GKWnd {
 public:
  explicit ReenteringCell(GKListBox* list) : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN), m_list(list) {}
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override {
    innerAnswer = m_list->HandleMouseButton(code, px, py, mods);
    return 0;
  }
  int innerAnswer = -1;

 private:
  GKListBox* m_list;
};

class ListBoxTest : public FontTest {
 protected:
  // A bordered list at (100, 100), 300 x 200, scroll bars 16 wide: the row
  // area starts at (101, 101) and is 282 wide.
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    g_default_scrollbar_width = 16;
    Place(sink, 0, 0, 1920, 1080);
    list = std::make_unique<GKListBox>(&owner, &sink);
    Place(*list, 100, 100, 300, 200);
  }
  void TearDown() override {
    list.reset();
    cells.clear();
    FontTest::TearDown();
  }
  // A cell of the width, 16 high.
  GKWnd* MakeCell(float w = 40) {
    cells.push_back(std::make_unique<GKWnd>(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN));
    cells.back()->SetSize(w, 16);
    return cells.back().get();
  }
  void AddRows(int n) {
    for (int i = 0; i < n; ++i) list->InsertRow(MakeCell(), list->RowCount());
  }
  std::vector<std::pair<int32_t, int32_t>> Sent() const {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& c : owner.commands)
      if (c.code != WNDCMD_FOCUS && c.code != WNDCMD_MOUSEENTER && c.code != WNDCMD_MOUSELEAVE)
        got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  void Command(CmdId sender, int32_t code, const CmdData& data = CmdData{}) { list->HandleCommand(sender, code, &data); }

  RecordingTarget owner{"owner", nullptr};
  CommandSink sink;
  std::vector<std::unique_ptr<GKWnd>> cells;
  std::unique_ptr<GKListBox> list;
};

TEST_F(ListBoxTest, RowsGrowByTenAndInsertAtTheirPlace) {
  EXPECT_EQ(list->kind, WNDKIND_LIST);
  EXPECT_EQ(list->flags, 0x1000029u);
  EXPECT_EQ(list->InsertRow(nullptr, 0), -1);
  AddRows(10);
  EXPECT_EQ(list->RowCapacity(), 10);
  std::vector<GKWnd*> before;
  for (int i = 0; i < 10; ++i) before.push_back(list->Cell(i, 0));
  EXPECT_EQ(list->InsertRow(MakeCell(), 10), 10);
  EXPECT_EQ(list->RowCapacity(), 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list->Cell(i, 0), before[static_cast<size_t>(i)]) << i;

  // A negative index puts the row on top; one past the rows appends.
  GKWnd* top = MakeCell();
  EXPECT_EQ(list->InsertRow(top, -1), 0);
  EXPECT_EQ(list->Cell(0, 0), top);
  EXPECT_EQ(list->Cell(1, 0), before[0]);
  EXPECT_EQ(top->parent, list->Container());

  while (list->RowCount() > 3) list->DeleteRow(0);
  EXPECT_EQ(list->InsertRow(MakeCell(), 1000), 3);
  EXPECT_EQ(list->DeleteRow(4), -1);
  EXPECT_EQ(list->DeleteRow(-1), -1);

  // 116 deletes the row carrying the pointer as its data; others do nothing.
  int tag = 0, stranger = 0;
  ListRowDataBlock block;
  block.data = &tag;
  block.row = 1;
  list->SetProperty(WNDPROP_ROWDATA, &block);
  GKWnd* tagged = list->Cell(1, 0);
  CmdData data;
  data.SetPointer(&stranger);
  Command(0, WNDCMD_REMOVEROW, data);
  EXPECT_EQ(list->RowCount(), 4);
  data.SetPointer(&tag);
  Command(0, WNDCMD_REMOVEROW, data);
  EXPECT_EQ(list->RowCount(), 3);
  EXPECT_EQ(tagged->parent, nullptr);  // detached, still the caller's
  ListRowDataBlock query;
  query.row = 1;
  ListRowDataBlock* out = &query;
  EXPECT_EQ(list->GetProperty(WNDPROP_ROWDATA, &out), WNDPROPTYPE_BLOCK);
  EXPECT_EQ(query.data, nullptr);
}

TEST_F(ListBoxTest, CellsHeadersAndRowsSitWhereTheLayoutPutsThem) {
  // One column of width 0 takes the visible width less the spacing before
  // the cells: its rows fit across exactly.
  EXPECT_FLOAT_EQ(list->ColumnEntry(0).width, 282 - 5);

  list->SetColumnWidth(0, 40);
  EXPECT_EQ(list->InsertColumn(-1, 60), 1);
  EXPECT_EQ(list->InsertColumn(7, 30), 2);
  list->SetColumnTitle(0, "A");
  list->SetColumnTitle(1, "B");
  list->SetColumnTitle(2, "C");
  AddRows(2);
  for (int r = 0; r < 2; ++r) {
    list->SetCell(MakeCell(60), r, 1);
    list->SetCell(MakeCell(30), r, 2);
  }
  list->LayoutRows();

  // Header 14 high: rows from 101 + 14; cells at 5 + the widths and gaps
  // before them, each header button over its cells and the gap before
  // them, so the buttons tile as the cells do. Titled after the list was
  // laid out, the header box has its height all the same.
  const float rowArea = 101 + 14;
  const float cellX[3] = {101 + 5, 101 + 5 + 45, 101 + 5 + 45 + 65};
  const float headerWidth[3] = {45, 65, 35};
  EXPECT_FLOAT_EQ(list->HeaderBox()->height, 14);
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(list->Cell(0, c)->x, cellX[c]) << c;
    EXPECT_FLOAT_EQ(list->Cell(0, c)->y, rowArea + 5) << c;
    EXPECT_FLOAT_EQ(list->Cell(1, c)->y, rowArea + 5 + 21) << c;
    const GKButton* header = list->ColumnEntry(c).header.get();
    ASSERT_NE(header, nullptr);
    EXPECT_FLOAT_EQ(header->x, cellX[c] - 5) << c;
    EXPECT_FLOAT_EQ(header->y, 101) << c;
    EXPECT_FLOAT_EQ(header->width, headerWidth[c]) << c;
    EXPECT_FLOAT_EQ(header->height, 14) << c;
    EXPECT_FLOAT_EQ(header->clip[3] - header->clip[1], 14) << c << " shows";
  }
  EXPECT_FLOAT_EQ(list->GetRowHeight(0), 21);
  EXPECT_FLOAT_EQ(list->RowEntry(0).height, 21);
  EXPECT_FLOAT_EQ(list->GetRowHeight(2), 14 + 5);

  EXPECT_EQ(list->RowAt(110, rowArea + 5), 0);
  EXPECT_EQ(list->RowAt(110, rowArea + 5 + 21), 1);
  EXPECT_EQ(list->ColumnAt(1, cellX[1] + 1, rowArea + 5 + 22), 1);
  EXPECT_EQ(list->ColumnAt(1, cellX[2] - 2, rowArea + 5 + 22), 0);  // in the gap: no cell
  EXPECT_EQ(list->ColumnAt(-1, cellX[1] + 1, rowArea + 5), 0);
}

// A cell above or left of the rows' area is brought to that area's edge,
// under a shown header as without one.
TEST_F(ListBoxTest, ScrollingToACellBringsItOutFromUnderTheHeader) {
  list->SetColumnTitle(0, "Name");  // 14 high: the rows' area starts at 115
  list->SetColumnWidth(0, 100);
  AddRows(20);  // rows of 21, the first cell at 5 into the rows
  list->LayoutRows();
  struct Case {
    float scroll;
    int32_t row;
  };
  // Row 4 (5 + 84 into the rows) well above the area, then half under the
  // header; row 8 far above it.
  for (const Case& c : {Case{100, 4}, Case{95, 4}, Case{200, 8}}) {
    list->SetVScroll(c.scroll);
    list->ScrollToCell(c.row, 0);
    // The spacing above the cell meets the area's top.
    EXPECT_FLOAT_EQ(list->Cell(c.row, 0)->y - 5, 115) << c.row << " from " << c.scroll;
    EXPECT_FLOAT_EQ(list->VScroll(), 5 + 21 * c.row - 5) << c.row << " from " << c.scroll;
  }
  // A cell below the area keeps its rule: its row's bottom goes to the
  // list's bottom less the header.
  list->SetVScroll(0);
  list->ScrollToCell(15, 0);
  EXPECT_FLOAT_EQ(list->Cell(15, 0)->y + 21, 300 - 14);
  // Sideways: a wide column scrolled past comes back to the area's left.
  list->SetColumnWidth(0, 600);
  list->LayoutRows();
  list->SetHScroll(200);
  list->ScrollToCell(15, 0);
  EXPECT_FLOAT_EQ(list->Cell(15, 0)->x - 5, 101);
  EXPECT_FLOAT_EQ(list->HScroll(), 0);
}

TEST_F(ListBoxTest, TheScrollBarsFollowTheRowsAndTheListSetting) {
  list->SetColumnWidth(0, 100);
  AddRows(3);
  list->LayoutRows();
  EXPECT_TRUE(list->VBar()->IsShown());  // kept by 0x1000000
  EXPECT_FALSE(list->HBar()->IsShown());
  EXPECT_FLOAT_EQ(list->VRange(), 0);

  list->SetFlags(list->flags & ~static_cast<uint32_t>(WNDFLAG_LIST));
  list->LayoutRows();
  EXPECT_FALSE(list->VBar()->IsShown());
  EXPECT_FALSE(list->VBacking()->IsShown());

  // 20 rows of 21: 425 high against a visible 198.
  AddRows(17);
  list->LayoutRows();
  EXPECT_TRUE(list->VBar()->IsShown());
  const float rows = 5 + 20 * 21, V = 198;
  EXPECT_FLOAT_EQ(list->VRange(), rows - V);
  EXPECT_FLOAT_EQ(list->VBar()->maximum, rows - V);
  EXPECT_FLOAT_EQ(list->VBar()->pageSize, (rows - V) * V / rows);
  int32_t state = 0;
  EXPECT_EQ(list->GetProperty(WNDPROP_SCROLLSTATE, &state), WNDPROPTYPE_INT);
  EXPECT_EQ(state, 1);

  // A row wider than the list brings the horizontal bar.
  list->SetColumnWidth(0, 400);
  list->LayoutRows();
  ASSERT_TRUE(list->HBar()->IsShown());
  EXPECT_FLOAT_EQ(list->HRange(), 5 + 400 - (298 - 16));  // the rows start 5 in
  list->GetProperty(WNDPROP_SCROLLSTATE, &state);
  EXPECT_EQ(state, 3);

  EXPECT_EQ(list->RowAt(390, 150), -2);
  EXPECT_EQ(list->RowAt(150, 290), -3);
  EXPECT_EQ(list->RowAt(50, 50), -1);
  EXPECT_EQ(list->RowAt(150, 110), 0);
}

TEST_F(ListBoxTest, CommandsScrollAndPassUp) {
  list->SetColumnTitle(0, "Name");
  list->ColumnEntry(0).header->SendToOwner(WNDCMD_CLICK);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], std::make_pair(static_cast<int32_t>(WNDCMD_HEADERCLICK), 0));

  list->SetHeaderHeight(0);
  list->SetColumnWidth(0, 100);
  AddRows(20);
  list->LayoutRows();
  const CmdId bar = list->VBar()->id;
  list->fontSize = 16;
  Command(bar, WNDCMD_LINEDOWN);
  EXPECT_FLOAT_EQ(list->VScroll(), 16);
  Command(bar, WNDCMD_LINEUP);
  EXPECT_FLOAT_EQ(list->VScroll(), 0);
  Command(bar, WNDCMD_PAGEDOWN);
  EXPECT_FLOAT_EQ(list->VScroll(), 99);  // half of 198
  Command(bar, WNDCMD_BOTTOM);
  EXPECT_FLOAT_EQ(list->VScroll(), list->VRange());
  Command(bar, WNDCMD_TOP);
  EXPECT_FLOAT_EQ(list->VScroll(), 0);
  EXPECT_FLOAT_EQ(list->Cell(0, 0)->y, 106);
  Command(bar, WNDCMD_LINEDOWN);
  EXPECT_FLOAT_EQ(list->Cell(0, 0)->y, 106 - 16);  // the rows moved with the scroll
  Command(bar, WNDCMD_TOP);

  // 169 brings row 15 (top 106 + 315, bottom + 16) into view, then climbs
  // with the list box as its window.
  GKWnd* far = list->Cell(15, 0);
  CmdData data;
  data.SetPointer(far);
  Command(0, WNDCMD_PASSUP, data);
  EXPECT_FLOAT_EQ(list->VScroll(), 106 + 315 + 16 - 300);
  EXPECT_LE(far->y + far->height, 300);
  ASSERT_EQ(sink.codes.size(), 1u);
  EXPECT_EQ(sink.codes[0], WNDCMD_PASSUP);
  EXPECT_EQ(sink.pointers[0], static_cast<GKWnd*>(list.get()));
}

// The vertical bar takes the scrolling keys; one it does not take (a bar
// with no height lies sideways) climbs back through the list box once, on to
// its parent, instead of round the two of them for ever.
TEST_F(ListBoxTest, ScrollingKeysGoToTheBarAndOnlyOnceBack) {
  AddRows(20);
  list->LayoutRows();
  EXPECT_EQ(list->HandleKey(KEY_DOWN, 1, 0), 1);
  EXPECT_GT(list->VScroll(), 0);
  Place(*list, 100, 100, 300, 0);
  list->VBar()->SetSize(16, 0);
  for (int32_t key : {KEY_UP, KEY_DOWN}) EXPECT_EQ(list->HandleKey(key, 1, 0), 0) << key;
  // The next key reaches the bar again.
  Place(*list, 100, 100, 300, 200);
  list->LayoutRows();
  const float scrolled = list->VScroll();
  EXPECT_EQ(list->HandleKey(KEY_UP, 1, 0), 1);
  EXPECT_LT(list->VScroll(), scrolled);
}

TEST_F(ListBoxTest, ThePointerSelectsActivatesAndDragsRows) {
  list->SetColumnWidth(0, 40);
  list->InsertColumn(-1, 60);
  AddRows(3);
  list->SetCell(MakeCell(60), 1, 1);
  list->LayoutRows();
  // Row 1 spans 127..148; cell 0 from x 106, cell 1 from x 151.
  list->HandleMouseButton(MOUSE_LEFT, 120, 130, 0);
  list->HandleMouseButton(MOUSE_LEFT, 160, 130, 0);
  list->HandleMouseButton(MOUSE_RIGHT, 120, 130, 0);
  list->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED | GKListBox::kDoubleClick, 120, 130, 0);
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {WNDCMD_LISTSELECT, 1}, {WNDCMD_LISTSELECT, 1 | 1 << 16}, {WNDCMD_ROWRIGHTCLICK, 1}, {WNDCMD_LISTACTIVATE, 1}};
  EXPECT_EQ(Sent(), want);

  // Outside the rows the event goes to the parent.
  EXPECT_EQ(list->HandleMouseButton(MOUSE_LEFT, 120, 280, 0), 1);
  EXPECT_EQ(sink.buttons, 1);

  // A list that cannot scroll takes no capture: no drag.
  owner.commands.clear();
  list->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 120, 130, 0);
  EXPECT_EQ(CaptureTarget, nullptr);
  list->HandleMouseMove(120, 150, 0);
  EXPECT_TRUE(Sent().empty());

  // Scrollable: the press captures, a move of 5 does nothing, 6 drags.
  AddRows(20);
  list->LayoutRows();
  list->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 120, 130, 0);
  EXPECT_EQ(CaptureTarget, list.get());
  list->HandleMouseMove(120, 135, 0);
  EXPECT_EQ(CaptureTarget, list.get());
  list->HandleMouseMove(120, 136, 0);
  EXPECT_EQ(CaptureTarget, nullptr);
  const std::vector<std::pair<int32_t, int32_t>> drag = {{WNDCMD_LISTSELECT, 1}, {WNDCMD_ROWDRAG, 1}};
  EXPECT_EQ(Sent(), drag);
}

TEST_F(ListBoxTest, EventsArrivingWhileACellHasOneAreSwallowed) {
  ReenteringCell cell(list.get());
  list->InsertRow(&cell, 0);
  cell.SetSize(40, 16);
  list->LayoutRows();
  EXPECT_EQ(list->HandleMouseButton(MOUSE_LEFT, 110, 110, 0), 1);
  EXPECT_EQ(cell.innerAnswer, 1);
  EXPECT_EQ(Sent().size(), 1u);  // only the outer release selects
  EXPECT_FALSE(list->Busy());
  list->DeleteRow(0);
}

TEST_F(ListBoxTest, BackgroundAlphaDetachesAndRestoresTheBorderLines) {
  const float clear[4] = {0.4f, 0.4f, 0.4f, 0};
  const float solid[4] = {0.4f, 0.4f, 0.4f, 1};
  list->SetProperty(WNDPROP_BGCOLOR, clear);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->BorderLine(i)->parent, nullptr) << i;
  list->SetProperty(WNDPROP_BGCOLOR, solid);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->BorderLine(i)->parent, list.get()) << i;
}

// Columns come and go in ranges: every row in use moves its cells over in
// one step, the header buttons take their new columns as ids, a range
// reaching past the last column stops there, and rows taken out earlier and
// made again have a slot for every column.
TEST_F(ListBoxTest, ColumnRangesMoveEveryRowsCells) {
  InstallPage("images/station/button.png", 16, 16);
  AddRows(12);
  list->DeleteRows(3, 9);  // entries for nine rows wait, from before the columns
  EXPECT_EQ(list->InsertColumns(1, 4, 30), 1);
  EXPECT_EQ(list->InsertColumns(99, 2, 20), 5);  // out of range: appended
  EXPECT_EQ(list->InsertColumns(2, 0, 20), 2);   // none
  ASSERT_EQ(list->ColumnCount(), 7);
  EXPECT_FLOAT_EQ(list->ColumnEntry(4).width, 30);
  EXPECT_FLOAT_EQ(list->ColumnEntry(6).width, 20);
  GKWnd* marked[7] = {};
  for (int32_t c = 1; c < 7; ++c) {
    marked[c] = MakeCell();
    list->SetCell(marked[c], c % 3, c);
    list->SetColumnTitle(c, "t");
  }

  const struct {
    int32_t index, count, answer, columns;
    std::vector<int32_t> left;  // the columns of marked[] still there, in order
  } cases[] = {
      {7, 1, -1, 7, {1, 2, 3, 4, 5, 6}},
      {2, 0, -1, 7, {1, 2, 3, 4, 5, 6}},
      {2, 2, 2, 5, {1, 4, 5, 6}},
      {3, 9, 3, 3, {1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "-" << c.count);
    EXPECT_EQ(list->DeleteColumns(c.index, c.count), c.answer);
    ASSERT_EQ(list->ColumnCount(), c.columns);
    for (size_t k = 0; k < c.left.size(); ++k) {
      const auto column = static_cast<int32_t>(k + 1);
      EXPECT_EQ(list->Cell(c.left[k] % 3, column), marked[c.left[k]]) << column;
      ASSERT_NE(list->ColumnEntry(column).header, nullptr);
      EXPECT_EQ(list->ColumnEntry(column).header->id, static_cast<CmdId>(column));
    }
  }
  // Rows made in the waiting entries keep no slot past the columns, and
  // take a cell in the last.
  AddRows(9);
  for (int32_t row = 0; row < list->RowCount(); ++row) {
    EXPECT_LE(list->RowEntry(row).items.size(), 3u) << row;
    list->SetCell(MakeCell(), row, 2);
    EXPECT_NE(list->Cell(row, 2), nullptr) << row;
  }
  // Without a column there is no place for a row's window.
  EXPECT_EQ(list->DeleteColumns(0, 3), 0);
  EXPECT_EQ(list->InsertRow(MakeCell(), 0), -1);
}

TEST_F(ListBoxTest, AColumnTitleMakesASkinnedHeaderButton) {
  InstallPage("images/station/button.png", 16, 16);
  list->SetColumnTitle(5, "nothing");  // out of range
  EXPECT_FLOAT_EQ(list->shownHeaderHeight, 0);
  list->SetColumnTitle(0, "Name");
  EXPECT_FLOAT_EQ(list->shownHeaderHeight, 14);
  GKButton* b = list->ColumnEntry(0).header.get();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parent, list->HeaderBox());
  ASSERT_NE(b->Image(GKButton::kNormal), nullptr);
  EXPECT_STREQ(b->Image(GKButton::kNormal)->name, "images/station/button.png");
  int32_t style = 0;
  b->GetProperty(WNDPROP_STYLE, &style);
  EXPECT_EQ(style, 128);
  EXPECT_EQ(b->Frame().material.flags & ~GKIcon::kMaterialFlags2D, 33u);
  EXPECT_EQ(b->id, 0u);
  EXPECT_FLOAT_EQ(b->height, 14);
  EXPECT_FLOAT_EQ(b->width, 277 + 5);  // its column and the gap before the cells
  EXPECT_EQ(b->flags & WNDFLAG_TABSTOP, 0u);
  list->SetColumnTitle(0, "Other");  // the same button, a new caption
  EXPECT_EQ(list->ColumnEntry(0).header.get(), b);
}

// A cell is in one place of one list: a window that goes (deleted, or
// disposed of while a dispatch runs), that another window takes, or that
// another place or list is given, leaves the rows that held it, and the
// list never reaches it again.
TEST_F(ListBoxTest, ACellThatGoesOrMovesLeavesTheRows) {
  const struct {
    const char* what;
    void (*move)(std::unique_ptr<GKWnd>& cell, GKListBox& first, GKListBox& second, GKWnd& elsewhere);
    int32_t firstCells;   // cells left in the first list's rows
    int32_t secondCells;  // cells in the second list's rows
  } cases[] = {
      {"deleted", [](std::unique_ptr<GKWnd>& c, GKListBox&, GKListBox&, GKWnd&) { c.reset(); }, 1, 0},
      {"disposed of in a dispatch",
       [](std::unique_ptr<GKWnd>& c, GKListBox&, GKListBox&, GKWnd&) {
         const WindowDispatchScope scope;
         DisposeWindow(c.release());
       },
       1, 0},
      {"taken by another window",
       [](std::unique_ptr<GKWnd>& c, GKListBox&, GKListBox&, GKWnd& w) { w.AddChild(c.get()); }, 1, 0},
      {"put in another row",
       [](std::unique_ptr<GKWnd>& c, GKListBox& first, GKListBox&, GKWnd&) { first.SetCell(c.get(), 0, 1); }, 2, 0},
      {"put in another list",
       [](std::unique_ptr<GKWnd>& c, GKListBox&, GKListBox& second, GKWnd&) { second.InsertRow(c.get(), 0); }, 1,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list->InsertColumn(1, 40);
    auto second = std::make_unique<GKListBox>(&owner, &sink);
    GKWnd elsewhere(nullptr, &sink, WNDKIND_WINDOW, WNDFLAG_SHOWN);
    auto cell = std::make_unique<GKWnd>(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN);
    GKWnd* stays = MakeCell();
    ASSERT_EQ(list->InsertRow(stays, 0), 0);
    ASSERT_EQ(list->InsertRow(cell.get(), 1), 1);
    GKWnd* const moved = cell.get();
    c.move(cell, *list, *second, elsewhere);
    auto held = [](const GKListBox& l, const GKWnd* w) {
      int32_t n = 0;
      for (int32_t r = 0; r < l.RowCount(); ++r)
        for (int32_t k = 0; k < l.ColumnCount(); ++k) n += l.Cell(r, k) == w ? 1 : 0;
      return n;
    };
    auto cells = [](const GKListBox& l) {
      int32_t n = 0;
      for (int32_t r = 0; r < l.RowCount(); ++r)
        for (int32_t k = 0; k < l.ColumnCount(); ++k) n += l.Cell(r, k) ? 1 : 0;
      return n;
    };
    EXPECT_EQ(cells(*list), c.firstCells);
    EXPECT_EQ(cells(*second), c.secondCells);
    EXPECT_EQ(held(*list, stays), 1);
    EXPECT_LE(held(*list, moved) + held(*second, moved), 1);
    // The lists lay their rows out again and go, the cell still alive or not.
    list->LayoutRows();
    second->LayoutRows();
    second.reset();
    list->DeleteRows(0, list->RowCount());
    list->DeleteColumn(1);
  }
}

// Seeded runs of every change of the rows and columns (rows inserted and
// deleted, cells set, emptied and moved, columns inserted and deleted, the
// rows cleared, cells deleted or taken by another window) against a plain
// grid of what each slot should hold: the list holds the same cells, each
// names the list while it is one of its cells, and the list's counts of a
// row's cells and of a column range's agree with the grid. Laid out, each
// cell stands where its row and column start; no row keeps more slots than
// there are columns.
TEST_F(ListBoxTest, ChangesOfRowsAndColumnsKeepTheCellsAndTheirCounts) {
  using Grid = std::vector<std::vector<GKWnd*>>;
  for (const unsigned seed : {11u, 2024u, 90210u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto grid = std::make_unique<GKListBox>(&owner, &sink);
    GKWnd elsewhere(nullptr, &sink, WNDKIND_WINDOW, WNDFLAG_SHOWN);
    std::vector<std::unique_ptr<GKWnd>> pool;
    Grid model;
    int32_t columns = 1;
    // Windows of a few heights, so that the rows' heights differ.
    const auto fresh = [&pool] {
      pool.push_back(std::make_unique<GKWnd>(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN));
      pool.back()->SetSize(10, static_cast<float>(pool.size() % 4 * 7));
      return pool.back().get();
    };
    // A window of the pool, or a new one; sometimes one the grid holds.
    const auto any = [&]() -> GKWnd* {
      if (pool.empty() || pick(0, 2) == 0) return fresh();
      return pool[static_cast<size_t>(pick(0, static_cast<int>(pool.size()) - 1))].get();
    };
    const auto leaves = [&model](const GKWnd* w) {
      for (auto& row : model) std::replace(row.begin(), row.end(), const_cast<GKWnd*>(w), static_cast<GKWnd*>(nullptr));
    };
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      const auto rows = static_cast<int32_t>(model.size());
      switch (pick(0, 8)) {
        case 0:
        case 1: {  // a row, its window at the front
          GKWnd* w = any();
          const int32_t at = pick(-1, rows + 1);
          if (columns == 0) {
            EXPECT_EQ(grid->InsertRow(w, at), -1);
            break;
          }
          leaves(w);
          const int32_t placed = std::clamp(at, 0, rows);
          EXPECT_EQ(grid->InsertRow(w, at), placed);
          std::vector<GKWnd*> row(static_cast<size_t>(columns), nullptr);
          row[0] = w;
          model.insert(model.begin() + placed, row);
          break;
        }
        case 2: {  // rows out
          const int32_t at = pick(-1, rows), count = pick(0, 4);
          const bool in = at >= 0 && at < rows && count >= 1;
          const int32_t end = in ? std::min(rows, at + count) : 0;
          if (in) model.erase(model.begin() + at, model.begin() + end);
          EXPECT_EQ(grid->DeleteRows(at, count), in ? static_cast<int32_t>(model.size()) : -1);
          break;
        }
        case 3:
        case 4: {  // a slot set: a window (perhaps one the grid holds elsewhere) or none
          const int32_t r = pick(-1, rows), c = pick(-1, columns);
          GKWnd* w = pick(0, 3) == 0 ? nullptr : any();
          if (r >= 0 && r < rows && c >= 0 && c < columns) {
            if (w) leaves(w);
            model[static_cast<size_t>(r)][static_cast<size_t>(c)] = w;
          }
          grid->SetCell(w, r, c);
          break;
        }
        case 5: {  // columns in
          const int32_t at = pick(-1, columns + 1), count = pick(0, 3);
          const int32_t placed = at < 0 || at > columns ? columns : at;
          EXPECT_EQ(grid->InsertColumns(at, count, 20), placed);
          if (count > 0) {
            for (auto& row : model) row.insert(row.begin() + placed, static_cast<size_t>(count), nullptr);
            columns += count;
          }
          break;
        }
        case 6: {  // columns out
          const int32_t at = pick(-1, columns), count = pick(0, 3);
          const bool in = at >= 0 && at < columns && count >= 1;
          const int32_t end = in ? std::min(columns, at + count) : 0;
          EXPECT_EQ(grid->DeleteColumns(at, count), in ? at : -1);
          if (in) {
            for (auto& row : model) row.erase(row.begin() + at, row.begin() + end);
            columns -= end - at;
          }
          break;
        }
        case 7: {  // a window of the pool goes, or another window takes it
          if (pool.empty()) break;
          const auto k = static_cast<size_t>(pick(0, static_cast<int>(pool.size()) - 1));
          leaves(pool[k].get());
          if (pick(0, 1) == 0) {
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(k));
          } else {
            elsewhere.AddChild(pool[k].get());
          }
          break;
        }
        default:
          if (pick(0, 5) == 0) {
            grid->ClearRows();
            model.clear();
          }
          break;
      }
      ASSERT_EQ(grid->RowCount(), static_cast<int32_t>(model.size()));
      ASSERT_EQ(grid->ColumnCount(), columns);
      int32_t total = 0;
      for (int32_t r = 0; r < grid->RowCount(); ++r) {
        int32_t inRow = 0;
        for (int32_t c = 0; c < columns; ++c) {
          GKWnd* expected = model[static_cast<size_t>(r)][static_cast<size_t>(c)];
          ASSERT_EQ(grid->Cell(r, c), expected) << r << ":" << c;
          if (!expected) continue;
          ++inRow;
          EXPECT_EQ(expected->cellOf, grid.get());
          EXPECT_EQ(expected->parent, grid->Container());
        }
        EXPECT_EQ(grid->CellsInRow(r), inRow) << r;
        total += inRow;
      }
      EXPECT_EQ(grid->CellsInRow(-1), 0);
      EXPECT_EQ(grid->CellsInRow(grid->RowCount()), 0);
      EXPECT_EQ(grid->CellsInColumns(-5, columns + 10), total);
      const int32_t from = pick(-2, columns + 1), count = pick(-1, columns + 2);
      int64_t ranged = 0;
      for (const auto& row : model)
        for (int32_t c = std::max(from, 0); c < std::min(columns, from + std::max(count, 0)); ++c)
          ranged += row[static_cast<size_t>(c)] ? 1 : 0;
      EXPECT_EQ(grid->CellsInColumns(from, count), ranged) << from << "+" << count;
      for (int32_t r = 0; r < grid->RowCount(); ++r) {
        int32_t inRange = 0;
        for (int32_t c = std::max(from, 0); c < std::min(columns, from + std::max(count, 0)); ++c)
          inRange += model[static_cast<size_t>(r)][static_cast<size_t>(c)] ? 1 : 0;
        EXPECT_EQ(grid->CellsInRow(r, from, count), inRange) << r << " " << from << "+" << count;
      }
      if (step % 4 == 0) {
        grid->LayoutRows();
        const float sp = grid->columnSpacing, border = (grid->flags & WNDFLAG_BORDER) ? 1.0f : 0.0f;
        const float left = grid->x + grid->marginX + border;
        float top = grid->y + grid->shownHeaderHeight + grid->marginY + border + sp;
        for (int32_t r = 0; r < grid->RowCount(); ++r) {
          EXPECT_LE(grid->RowEntry(r).items.size(), static_cast<size_t>(columns)) << r;
          float start = left + sp, tallest = 0;
          for (int32_t c = 0; c < columns; ++c) {
            if (const GKWnd* w = model[static_cast<size_t>(r)][static_cast<size_t>(c)]) {
              EXPECT_FLOAT_EQ(w->x, start) << r << ":" << c;
              EXPECT_FLOAT_EQ(w->y, top) << r << ":" << c;
              tallest = std::max(tallest, w->height);
            }
            start += grid->ColumnEntry(c).width + sp;
          }
          top += tallest + sp;
        }
      }
      // A window the grid does not hold does not name it.
      for (const auto& w : pool) {
        bool held = false;
        for (const auto& row : model) held = held || std::find(row.begin(), row.end(), w.get()) != row.end();
        if (!held) {
          EXPECT_NE(w->cellOf, grid.get());
        }
      }
    }
    grid.reset();
    for (const auto& w : pool) EXPECT_EQ(w->cellOf, nullptr);
  }
}

}  // namespace
}  // namespace widgettest
