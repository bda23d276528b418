// The text list (selection and what it notifies, keys, row clicks, focus
// colours, the hover mark) and the drop-down list (the open list's size and
// direction, choosing, closing without change, modality).
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gktextlistbox.h"
#include "tests/gk/widgets/clickrecorder.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

// Drives a text list and a drop-down list by key, pointer and command calls, then compares what
// they told a recording owner. ComboTest builds on TextListTest, so both share one owner, one 1920
// by 1080 parent and the same trace. Messages are compared as pairs of code and first data word,
// in the order sent. They pile up in owner.commands, so a test clears that list before a step
// whose messages it checks alone. Geometry expectations rest on the test font's 16 high labels.
class TextListTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    Place(parent, 0, 0, 1920, 1080);
  }
  std::unique_ptr<GKTextListbox> MakeList(int32_t style, int rows) {
    auto list = std::make_unique<GKTextListbox>(style, &owner, &parent);
    Place(*list, 100, 100, 200, 100);
    for (int i = 0; i < rows; ++i) list->AddItem(("row " + std::to_string(i)).c_str());
    return list;
  }
  // Focus notices are left out, since a click may move the focus as well and the tests compare the
  // whole sequence exactly.
  std::vector<std::pair<int32_t, int32_t>> Sent() const {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& c : owner.commands)
      if (c.code != WNDCMD_FOCUS) got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  // Hands the list the command under its inner box's id, as if the box had reported the row. No
  // pointer position is involved, so the rows need no layout first.
  void ClickRow(GKTextListbox& list, int32_t row, int32_t code = WNDCMD_LISTSELECT) {
    CmdData data;
    data.words[0] = row;
    list.HandleCommand(list.Box()->id, code, &data);
  }

  RecordingTarget owner{"owner", nullptr};
  RecordingWindow parent{"parent", &trace, nullptr};
};

TEST_F(TextListTest, SingleSelectionSendsTheSelectedRowMultipleTheToggledOne) {
  auto single = MakeList(0, 5);
  EXPECT_EQ(single->kind, WNDKIND_LIST);
  EXPECT_EQ(single->flags, single->Box()->flags);
  ClickRow(*single, 3);
  // An activation also moves the selection to row 1, yet the owner gets just the one activate
  // message for it.
  ClickRow(*single, 1, WNDCMD_LISTACTIVATE);
  EXPECT_EQ(single->GetSelected(), 1);
  EXPECT_EQ(FocusTarget, single.get());
  const std::vector<std::pair<int32_t, int32_t>> one = {{WNDCMD_LISTSELECT, 3}, {WNDCMD_LISTACTIVATE, 1}};
  EXPECT_EQ(Sent(), one);

  owner.commands.clear();
  auto multiple = MakeList(GKTextListbox::kMultiple, 5);
  ClickRow(*multiple, 3);
  // With multiple selection an activation counts as another toggle and is sent as a select. Rows 3
  // and 1 go on and row 3 goes off again, which leaves row 1 as the only one selected.
  ClickRow(*multiple, 1, WNDCMD_LISTACTIVATE);
  ClickRow(*multiple, 3);
  EXPECT_EQ(multiple->GetSelected(), 1);
  EXPECT_EQ(FocusTarget, multiple->Box());
  const std::vector<std::pair<int32_t, int32_t>> toggled = {
      {WNDCMD_LISTSELECT, 3}, {WNDCMD_LISTSELECT, 1}, {WNDCMD_LISTSELECT, 3}};
  EXPECT_EQ(Sent(), toggled);

  multiple->SetItemSelected(4, true);
  multiple->SetItemSelected(9, true);  // ignored
  multiple->SetItemSelected(-1, false);
  EXPECT_EQ(multiple->GetSelected(), -1);

  // Rows outside the list are ignored on removal.
  EXPECT_EQ(single->RemoveItem(9), 5);
  EXPECT_EQ(single->RemoveItem(-1), 5);
  // The answer is the number of rows left, 5 - 1 = 4, and the inner box must lose its row along
  // with the item.
  EXPECT_EQ(single->RemoveItem(0), 4);
  EXPECT_EQ(single->Box()->RowCount(), 4);
}

TEST_F(TextListTest, KeysMoveTheSelectionWithinTheList) {
  auto list = MakeList(0, 20);
  list->Select(3);
  // A page is ten rows and is not cut short at the ends: from 15, page down would reach 25, past
  // the last row 19, so the selection stays. Such a refused step is written with "to" equal to
  // "from".
  const struct {
    int32_t key;
    int32_t from, to;  // to -1: the step left the list, nothing changes
  } cases[] = {
      {KEY_PAGEUP, 3, 3},   {KEY_HOME, 3, 0},     {KEY_END, 0, 19},     {KEY_PAGEDOWN, 15, 15},
      {KEY_PAGEDOWN, 5, 15}, {KEY_DOWN, 15, 16},  {KEY_PAD_UP, 16, 15}, {KEY_PAGEUP, 15, 5},
  };
  for (const auto& c : cases) {
    list->Select(c.from);
    // Cleared after Select, so that only the key's own messages are counted.
    owner.commands.clear();
    // The key counts as handled even when the step is refused.
    EXPECT_EQ(list->HandleKey(c.key, 1, 0), 1) << c.key;
    EXPECT_EQ(list->GetSelected(), c.to) << c.key << " from " << c.from;
    // A message goes out exactly when the selected row changes.
    EXPECT_EQ(Sent().empty(), c.from == c.to) << c.key << " from " << c.from;
  }

  // Up at the first row climbs to the parent; Enter activates.
  list->Select(0);
  trace.clear();
  list->HandleKey(KEY_UP, 1, 0);
  EXPECT_EQ(trace, Trace{"parent key 3878 1"});
  owner.commands.clear();
  list->HandleKey(KEY_ENTER, 1, 0);
  const std::vector<std::pair<int32_t, int32_t>> activate = {{WNDCMD_LISTACTIVATE, 0}};
  EXPECT_EQ(Sent(), activate);
}

TEST_F(TextListTest, SelectedRowsTakeTheFocusColourAndTheHoverMarkIsOneRow) {
  auto list = MakeList(0, 4);
  list->Select(2);
  list->SetFocus();
  ASSERT_NE(list->ItemAt(2).label->Background(), nullptr);
  // Compares the 16 bytes of the four colour floats, so alpha must match too.
  EXPECT_EQ(std::memcmp(list->ItemAt(2).label->Background()->Color(), list->selectionColor, 16), 0);
  // Losing the focus must recolour the selected row without a new selection.
  list->KillFocus();
  EXPECT_EQ(std::memcmp(list->ItemAt(2).label->Background()->Color(), list->selectionColorUnfocused, 16), 0);

  list->SetHoverItem(1);
  // Moving the mark has to clear row 1 as well as set row 3.
  list->SetHoverItem(3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((list->ItemAt(i).state & GKTextListbox::kHover) != 0, i == 3) << i;
  list->SetHoverItem(-1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->ItemAt(i).state & GKTextListbox::kHover, 0u) << i;
  // Compared whole, not masked: clearing the hover mark leaves the selected bit and no other.
  EXPECT_EQ(list->ItemAt(2).state, GKTextListbox::kSelected);
}

class ComboTest : public TextListTest {
 protected:
  void SetUp() override {
    TextListTest::SetUp();
    StartRecordingClicks();
    combo = std::make_unique<GKCombo>(&owner, &parent);
    Place(*combo, 100, 100, 200, 22);
  }
  // The combo goes first, while the click recording and the base fixture it was built on are still
  // in place.
  void TearDown() override {
    combo.reset();
    StopRecordingClicks();
    TextListTest::TearDown();
  }
  void AddItems(int n) {
    for (int i = 0; i < n; ++i) combo->AddItem(("item " + std::to_string(i)).c_str());
  }
  std::vector<std::pair<int32_t, int32_t>> ItemCommands() const {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& c : owner.commands)
      if (c.code == WNDCMD_ITEMOFF || c.code == WNDCMD_ITEMON) got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  std::unique_ptr<GKCombo> combo;
};

TEST_F(ComboTest, ElevenItemsShowTenRowsAndAScrollBar) {
  EXPECT_FALSE(combo->LeftButton()->IsShown());
  AddItems(11);
  // Adding items chooses none of them.
  EXPECT_EQ(combo->current, -1);
  combo->OpenDropDown();
  GComboDialog* d = combo->DropDown();
  ASSERT_TRUE(combo->DropDownOpen());
  // Ten rows of the label's 16 and the spacing of 5, the spacing above
  // them, the border, the combo's own 22.
  EXPECT_FLOAT_EQ(d->height, 10 * 21 + 5 + 2 + 22);
  // Opened downwards, the dialog starts at the combo's own top and covers it, so the list begins
  // 22 lower.
  EXPECT_FLOAT_EQ(d->y, 100);
  EXPECT_FLOAT_EQ(d->List()->y, 122);
  EXPECT_EQ(d->List()->ItemCount(), 11);
  // The scroll range is read only after the rows have been laid out.
  d->List()->Box()->LayoutRows();
  EXPECT_GT(d->List()->Box()->VRange(), 0);
  int32_t state = 0;
  d->GetProperty(WNDPROP_SCROLLSTATE, &state);
  EXPECT_EQ(state & 1, 1);

  // Open: the top dialog, modal and stay-on-top, with focus and capture.
  EXPECT_EQ(GetTopDialog(), d);
  EXPECT_NE(d->flags & WNDFLAG_MODAL, 0u);
  EXPECT_NE(d->flags & WNDFLAG_STAYONTOP, 0u);
  EXPECT_EQ(FocusTarget, d);
  EXPECT_EQ(CaptureTarget, d);
}

// Rows that fit across a one-column list never get a horizontal bar, so a
// drop-down of up to ten items shows every row whole; the eleventh makes a
// vertical range. The same for a one-column text list of its own.
TEST_F(ComboTest, ADropDownOfUpToTenItemsShowsEveryRowWhole) {
  const struct {
    int items;
    bool scrolls;
  } cases[] = {{1, false}, {3, false}, {10, false}, {11, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    // A new combo for each case, so items do not add up from one count to the next.
    auto small = std::make_unique<GKCombo>(&owner, &parent);
    Place(*small, 100, 300, 200, 22);
    for (int i = 0; i < c.items; ++i) small->AddItem(("item " + std::to_string(i)).c_str());
    small->OpenDropDown();
    GKListBox* box = small->DropDown()->List()->Box();
    box->LayoutRows();
    EXPECT_FALSE(box->HBar()->IsShown());
    EXPECT_EQ(box->HRange(), 0.0f);
    if (c.scrolls) {
      EXPECT_GT(box->VRange(), 0.0f);
    } else {
      EXPECT_EQ(box->VRange(), 0.0f);
    }
    small->CloseDropDown();
  }
  // At the 21 a row counted for the drop-down, four rows and the top spacing take 4 * 21 + 5 = 89
  // of the 100 high list; a fifth would need 110.
  for (const int rows : {1, 3, 4}) {
    SCOPED_TRACE(rows);
    GKTextListbox plain(0, &owner, &parent);
    Place(plain, 100, 600, 200, 100);
    for (int i = 0; i < rows; ++i) plain.AddItem(("row " + std::to_string(i)).c_str());
    plain.Box()->LayoutRows();
    EXPECT_FALSE(plain.Box()->HBar()->IsShown());
    EXPECT_EQ(plain.Box()->VRange(), 0.0f);
  }
}

TEST_F(ComboTest, NearTheBottomTheListOpensUpwards) {
  AddItems(4);
  combo->SetPosition(100, 1000);
  combo->OpenDropDown();
  GComboDialog* d = combo->DropDown();
  // This is 113: downwards from 1000 it would end at 1113, below the 1080 screen. Upwards it runs
  // from 909 to 1022, and the list starts at the dialog's top because the combo's 22 now lie
  // beneath it.
  const float t = 4 * 21 + 5 + 2 + 22;
  EXPECT_FLOAT_EQ(d->y + d->height, 1022);  // ends at the combo's bottom
  EXPECT_FLOAT_EQ(d->height, t);
  EXPECT_FLOAT_EQ(d->List()->y, 1022 - t);

  // The large interface's virtual screen is twice as high: downwards there.
  combo->CloseDropDown();
  g_ui_size_index = 1;
  // The direction is chosen on opening, hence the close before the size change.
  combo->OpenDropDown();
  EXPECT_FLOAT_EQ(d->y, 1000);
}

TEST_F(ComboTest, ChoosingClosesTheListAndSendsTheOldThenTheNewIndex) {
  AddItems(3);
  combo->current = 1;
  combo->ShowCurrent();
  // The second round starts at the last row, so Down changes nothing and Enter chooses row 2
  // again. That still sends both messages, with 2 as old and new index.
  for (int32_t row : {2, 2}) {
    combo->OpenDropDown();
    GComboDialog* d = combo->DropDown();
    // Opening selects the combo's current item in the list.
    EXPECT_EQ(d->List()->GetSelected(), combo->current);
    d->HandleKey(KEY_DOWN, 1, 0);  // to row 2 (or stays at the last)
    EXPECT_EQ(d->List()->GetSelected(), row);
    d->HandleKey(KEY_ENTER, 1, 0);
    EXPECT_FALSE(combo->DropDownOpen());
    EXPECT_EQ(GetTopDialog(), nullptr);
  }
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {WNDCMD_ITEMOFF, 1}, {WNDCMD_ITEMON, 2}, {WNDCMD_ITEMOFF, 2}, {WNDCMD_ITEMON, 2}};
  EXPECT_EQ(ItemCommands(), want);
  EXPECT_EQ(PlayedClicks(), (std::vector<std::string>{"androidclick", "androidclick"}));
  const char* text = nullptr;
  combo->Label()->GetProperty(WNDPROP_LABEL, &text);
  EXPECT_STREQ(text, "item 2");
}

TEST_F(ComboTest, EscapeAnOutsidePressOrLostFocusCloseWithoutChange) {
  AddItems(3);
  combo->current = 0;
  combo->ShowCurrent();
  const auto close = std::vector<std::function<void(GComboDialog*)>>{
      [](GComboDialog* d) { d->HandleKey(KEY_ESCAPE, 1, 0); },
      [](GComboDialog* d) { d->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 900, 900, 0); },
      [this](GComboDialog*) { parent.SetFocus(); },
  };
  for (size_t i = 0; i < close.size(); ++i) {
    combo->OpenDropDown();
    // Moves the list to row 1 first, so that closing has a pending selection to drop.
    combo->DropDown()->HandleKey(KEY_DOWN, 1, 0);
    close[i](combo->DropDown());
    EXPECT_FALSE(combo->DropDownOpen()) << i;
    EXPECT_EQ(combo->current, 0) << i;
    // A capture left behind would keep sending pointer input to the closed list.
    EXPECT_EQ(CaptureTarget, nullptr) << i;
  }
  EXPECT_TRUE(ItemCommands().empty());

  // A click on a row chooses it.
  combo->OpenDropDown();
  GKTextListbox* list = combo->DropDown()->List();
  // The cell's position is used below, so the rows must be laid out first.
  list->Box()->LayoutRows();
  GKWnd* row2 = list->Box()->Cell(2, 0);
  // Without MOUSE_PRESSED this is a release, and it is the release that chooses. It goes to the
  // dialog, which holds the capture, at a point 2 units inside the row.
  combo->DropDown()->HandleMouseButton(MOUSE_LEFT, row2->x + 2, row2->y + 2, 0);
  EXPECT_FALSE(combo->DropDownOpen());
  EXPECT_EQ(combo->current, 2);
}

}  // namespace
}  // namespace widgettest
