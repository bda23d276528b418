// The skinned panel's looks (margins, image, minimum size, the centre cell,
// property 0) and the choice: its layout, the clamping of the current item,
// the arrows' enabling, stepping and the item commands, and the pointer.
#include <cstring>
#include <memory>
#include <vector>

#include "gk/widgets/gkchoice.h"
#include "gk/widgets/gwindow.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

// A 16 x 16 uncompressed 32-bit TGA of one grey.
std::string GreyArrowTga() {
  // Built from a list of characters, the string keeps its zero bytes; made from a C string it
  // would end at the first one.
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
  for (int i = 0; i < 16 * 16; ++i) t += std::string{'\x80', '\x80', '\x80', '\xff'};
  return t;
}

class PanelTest : public FontTest {};

// The cases build on one another: one panel is restyled throughout, so each check sees what the
// calls before it left behind.
TEST_F(PanelTest, LooksSetMarginsImagesAndTheMinimumSize) {
  InstallPage("images/station/hud_display.png", 16, 16);
  GWindow panel(nullptr, nullptr);
  EXPECT_EQ(panel.kind, WNDKIND_SEGMENTED);
  EXPECT_EQ(panel.material.flags, 31u);
  EXPECT_EQ(panel.Texture(), nullptr);
  EXPECT_FLOAT_EQ(panel.width, 224);
  EXPECT_FLOAT_EQ(panel.height, 192);
  panel.SetSize(400, 300);
  // Nine cells of two triangles each make 9 x 6 = 54 indices.
  EXPECT_EQ(panel.mesh.primitive.indexCount, 54);

  // Variant 1 of look 1 swaps margins 0 and 2 (44 and 20), while look 3 has the same four margins
  // in both variants.
  const struct {
    int32_t look, variant;
    float margins[4];
  } cases[] = {
      {1, 0, {44, 36, 20, 76}}, {1, 1, {20, 36, 44, 76}}, {2, 1, {20, 36, 44, 20}},  {3, 0, {18, 18, 18, 18}},
      {3, 1, {18, 18, 18, 18}}, {4, 0, {18, 12, 8, 8}},  {5, 1, {13, 7, 13, 3}},    {7, 0, {44, 92, 20, 76}},
  };
  for (const auto& c : cases) {
    panel.SetPanelStyle(c.look, c.variant, true);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(panel.margins[i], c.margins[i]) << c.look << "/" << c.variant << " " << i;
    // The field holds the variant alone here; reading the property gives look and variant
    // together.
    EXPECT_EQ(panel.style, c.variant);
  }

  // Property 0 = 9: look 4, variant 1, with its image.
  const int32_t nine = 9;
  // The value written and the value read back are coded differently: 9 = 4 x 2 + 1 goes in, and
  // 0x41 comes out, with the look in the high digit and the variant in the low one.
  panel.SetProperty(WNDPROP_STYLE, &nine);
  int32_t style = 0;
  EXPECT_EQ(panel.GetProperty(WNDPROP_STYLE, &style), WNDPROPTYPE_INT);
  EXPECT_EQ(style, 0x41);
  ASSERT_NE(panel.Texture(), nullptr);
  EXPECT_STREQ(panel.Texture()->name, "images/station/hud_display.png");
  // A value that names no look is not kept: the style reads back as 0 and the image set by 9 is
  // dropped.
  const int32_t tooLarge = 12;
  panel.SetProperty(WNDPROP_STYLE, &tooLarge);
  panel.GetProperty(WNDPROP_STYLE, &style);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(panel.Texture(), nullptr);

  // With false as the last argument the centre cell is left out, so 8 x 6 = 48 indices remain.
  panel.SetPanelStyle(1, 0, false);
  EXPECT_EQ(panel.mesh.primitive.indexCount, 48);
  const int32_t blend = 3;
  panel.SetProperty(WNDPROP_BLENDMODE, &blend);
  // The blend value is not stored as given: the bits 0xC are added to it, so 3 becomes 15.
  EXPECT_EQ(panel.material.flags, 3u | 0xCu);
}

class ChoiceTest : public FontTest {
 protected:
  // The font and both arrow images are installed before the choice is made, because the tests
  // expect it to have them without any further call.
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    for (const char* image : {"images/int_button_left.tga", "images/int_button_right.tga"})
      InstallFile(image, GreyArrowTga());
    Place(parent, 0, 0, 1920, 1080);
    choice = std::make_unique<GKChoice>(&owner, &parent);
    Place(*choice, 0, 0, 200, 22);
  }
  // The choice must go while the fixture still stands; left to the member destructors, it would
  // outlive the base TearDown.
  void TearDown() override {
    choice.reset();
    FontTest::TearDown();
  }
  // Keeps only the item commands, in the order sent, each paired with the index in its first word,
  // so that other commands don't disturb the comparisons.
  std::vector<std::pair<int32_t, int32_t>> Sent() const {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& c : owner.commands)
      if (c.code == WNDCMD_ITEMOFF || c.code == WNDCMD_ITEMON) got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  std::string LabelText() {
    const char* text = nullptr;
    choice->Label()->GetProperty(WNDPROP_LABEL, &text);
    return text ? text : "";
  }
  // Hands the click straight to the choice under the button's id, passing by the pointer handling,
  // so a test can also click an arrow that is disabled.
  void Click(GKButton* b) { choice->HandleCommand(b->id, WNDCMD_CLICK, nullptr); }

  // The choice is given pointers to owner and parent, so it is declared after them and destroyed
  // before them.
  RecordingTarget owner{"owner", nullptr};
  RecordingWindow parent{"parent", nullptr, nullptr};
  std::unique_ptr<GKChoice> choice;
};

TEST_F(ChoiceTest, TheArrowsAndLabelLieInsideTheBorder) {
  EXPECT_EQ(choice->kind, WNDKIND_CHOICE);
  EXPECT_EQ(choice->flags, 0x29u);
  EXPECT_EQ(choice->atomic, 1);
  EXPECT_EQ(LabelText(), "(empty)");
  GKButton* r = choice->RightButton();
  GKButton* l = choice->LeftButton();
  // In the 200 x 22 choice a border of 1 leaves arrows of 22 - 2 = 20 a side. The right one starts
  // at 200 - 1 - 20 = 179, and the label fills the gap from 21 to 179, which is 158 wide.
  EXPECT_FLOAT_EQ(r->x, 179);
  EXPECT_FLOAT_EQ(r->y, 1);
  EXPECT_FLOAT_EQ(r->width, 20);
  EXPECT_FLOAT_EQ(r->height, 20);
  EXPECT_FLOAT_EQ(l->x, 1);
  EXPECT_FLOAT_EQ(l->y, 1);
  EXPECT_FLOAT_EQ(choice->Label()->x, 21);
  EXPECT_FLOAT_EQ(choice->Label()->width, 158);
  ASSERT_NE(r->Image(GKButton::kNormal), nullptr);
  ASSERT_NE(l->Image(GKButton::kNormal), nullptr);
  EXPECT_STREQ(r->Image(GKButton::kNormal)->name, "images/int_button_right.tga");
  EXPECT_STREQ(l->Image(GKButton::kNormal)->name, "images/int_button_left.tga");

  // A hidden arrow gives up its room: the label then runs from the border at 1 to 179, 178 wide.
  l->Show(false);
  choice->Layout();
  EXPECT_FLOAT_EQ(choice->Label()->x, 1);
  EXPECT_FLOAT_EQ(choice->Label()->width, 178);
}

TEST_F(ChoiceTest, TheCurrentItemStaysWithinTheItems) {
  // The first item becomes current by itself, and as the only one it leaves neither arrow anywhere
  // to go.
  EXPECT_EQ(choice->AddItem("one"), 0);
  EXPECT_EQ(choice->current, 0);
  EXPECT_FALSE(choice->LeftButton()->IsEnabled());
  EXPECT_FALSE(choice->RightButton()->IsEnabled());
  EXPECT_EQ(LabelText(), "one");
  choice->AddItem("two");
  choice->AddItem("three");
  EXPECT_TRUE(choice->RightButton()->IsEnabled());

  // With three items the last index is 2, so 9 is brought down to it.
  const int32_t past = 9;
  choice->SetProperty(WNDPROP_VALUE, &past);
  EXPECT_EQ(choice->current, 2);
  EXPECT_EQ(LabelText(), "three");
  EXPECT_FALSE(choice->RightButton()->IsEnabled());
  EXPECT_TRUE(choice->LeftButton()->IsEnabled());

  choice->RemoveItem(7);  // ignored
  choice->RemoveItem(-1);
  EXPECT_EQ(choice->ItemCount(), 3);

  // With the left arrow hidden nothing is forced current; an index out of
  // the items is brought back to them before it is shown.
  GKChoice hidden(&owner, &parent);
  hidden.LeftButton()->Show(false);
  hidden.AddItem("a");
  EXPECT_EQ(hidden.current, -1);
  const char* text = nullptr;
  hidden.Label()->GetProperty(WNDPROP_LABEL, &text);
  // The label is blank, not "(empty)": there is an item, but none is current.
  EXPECT_STREQ(text, "");
  // With one item, 5 comes down to 0, while -7 comes up only to -1, which stays allowed as long as
  // the left arrow is hidden.
  const int32_t values[] = {5, -7};
  const int32_t want[] = {0, -1};
  for (int i = 0; i < 2; ++i) {
    hidden.SetProperty(WNDPROP_VALUE, &values[i]);
    EXPECT_EQ(hidden.current, want[i]) << values[i];
  }

  // Clearing gives -1 even with the left arrow shown, since no item is left to make current.
  choice->SetProperty(WNDPROP_CLEARITEMS, &past);
  EXPECT_EQ(choice->current, -1);
  EXPECT_EQ(LabelText(), "(empty)");
}

TEST_F(ChoiceTest, SteppingSendsTheOldThenTheNewIndexAndTakesTheFocus) {
  choice->AddItem("one");
  choice->AddItem("two");
  Click(choice->RightButton());
  Click(choice->RightButton());  // at the last: no change
  // The focus goes to the choice itself, not to the arrow that was clicked.
  EXPECT_EQ(FocusTarget, choice.get());
  Click(choice->LeftButton());
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {WNDCMD_ITEMOFF, 0}, {WNDCMD_ITEMON, 1}, {WNDCMD_ITEMOFF, 1}, {WNDCMD_ITEMON, 0}};
  EXPECT_EQ(Sent(), want);

  // From -1 (left arrow hidden) only the new index is sent.
  owner.commands.clear();
  choice->LeftButton()->Show(false);
  // Assigning the field runs no code of the choice, so ShowCurrent has to follow before the click.
  choice->current = -1;
  choice->ShowCurrent();
  Click(choice->RightButton());
  const std::vector<std::pair<int32_t, int32_t>> fromNone = {{WNDCMD_ITEMON, 0}};
  EXPECT_EQ(Sent(), fromNone);
}

// The choice is 200 wide, so x = 185 falls on the right arrow (179 to 199) and x = 100 on the
// label (21 to 179).
TEST_F(ChoiceTest, ThePointerReachesOnlyEnabledArrows) {
  choice->AddItem("one");
  choice->AddItem("two");
  // The right arrow (enabled) takes a left press and release over it.
  EXPECT_NE(choice->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 185, 10, 0), 0);
  choice->HandleMouseButton(MOUSE_LEFT, 185, 10, 0);
  EXPECT_EQ(choice->current, 1);
  // The disabled left arrow and the label take nothing; neither do other buttons.
  EXPECT_EQ(choice->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 100, 10, 0), 0);
  EXPECT_EQ(choice->HandleMouseButton(MOUSE_RIGHT | MOUSE_PRESSED, 185, 10, 0), 0);
}

}  // namespace
}  // namespace widgettest
