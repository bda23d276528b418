// The native getters and setters of the engine table: what reading an
// attribute answers from the widget, its defaults, and what setting one
// changes on the widget.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkedit.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/gkwnd.h"
#include "iup/giupdialog.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/koattributes.h"
#include "iup/komap.h"
#include "iup/konative.h"
#include "iup/koprops.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;

// Reads and sets attributes on elements with and without a widget. Before IupMap an answer comes
// from the element's own table or a default; afterwards many come from the widget behind the
// element's native pointer, so the tests change the widget directly and read the attribute, or set
// the attribute and look at the widget. Where only the call to the widget matters, a
// RecordingWidget takes the place of the real one. It lives on the stack, so it has to be unlinked
// before the test ends.
class NativeAttributes : public EngineTest {};

// A widget that keeps the properties and commands it was given.
class RecordingWidget : public GKWnd {
 public:
  RecordingWidget() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0) {}
  // Keeps the first four bytes as an integer, whatever the property really holds, so the entry can
  // be compared only for properties of that kind. Setting a property again replaces its entry, and
  // nothing reaches GKWnd.
  void SetProperty(int32_t property, const void* value) override {
    int32_t word = 0;
    std::memcpy(&word, value, sizeof word);
    ints[property] = word;
  }
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override {
    // Only the pointer is kept, not what it points at, so a test must look at it while the
    // sender's data still exists.
    commands.push_back({sender, code, data ? data->Pointer() : nullptr});
  }
  struct Command {
    CmdId sender;
    int32_t code;
    void* pointer;
  };
  // A property missing from the map was never set, which lets the tests tell that apart from one
  // set to 0.
  std::map<int32_t, int32_t> ints;
  std::vector<Command> commands;
};

// A std::string cannot be built from a null pointer, and this also keeps null apart from an empty
// answer in the tables below.
std::string OrNull(const char* value) { return value ? value : "(null)"; }

TEST_F(NativeAttributes, DefaultsAndAnswersOfUnmappedAndMappedElements) {
  Ihandle* button = IupButton("b", nullptr);
  Ihandle* canvas = IupCanvas(nullptr);
  Ihandle* label = IupLabel("l");
  Ihandle* text = IupText(nullptr);
  Ihandle* hbox = IupHbox(nullptr);
  struct Case {
    Ihandle* e;
    const char* name;
    const char* expected;
  };
  // Names are found in either case, as "expand", "posy" and "h" show. Some defaults depend on the
  // type: a label does not expand, a box and a canvas do. What only a widget can know, such as
  // VISIBLE, TABSTOP or CARET, is null as long as there is none.
  const Case unmapped[] = {
      {button, "ACTIVE", "YES"},
      {hbox, "expand", "YES"},
      {label, "EXPAND", "NO"},
      {canvas, "EXPAND", "YES"},
      {canvas, "POSX", ""},
      {canvas, "posy", ""},
      {text, "NC", "32767"},
      {button, "X", "0"},
      {button, "h", "0"},
      {label, "FGCOLOR", "0 0 0"},
      {label, "BGCOLOR", "0 0 0"},
      {text, "IMMARGIN", "2"},
      {button, "CURSOR", "ARROW"},
      {button, "DX", "0.1"},
      {button, "MULTIPLE", "NO"},
      {button, "VISIBLE", "(null)"},
      {button, "TABSTOP", "(null)"},
      {text, "CARET", "(null)"},
      {button, "RASTERSIZE", "(null)"},
      {button, "FONT", "(null)"},
      {button, "TITLE", "b"},
  };
  for (const Case& c : unmapped) EXPECT_EQ(OrNull(IupGetAttribute(c.e, c.name)), c.expected) << c.name;
  IupSetAttribute(label, "FGCOLOR", "1 2 3");
  // A value of the element's own goes before the default of "0 0 0".
  EXPECT_STREQ(IupGetAttribute(label, "FGCOLOR"), "1 2 3");
  // No getter and no default: unknown to the native layer.
  EXPECT_EQ(koEngineGetAttribute(button, "NOSUCH"), nullptr);
  EXPECT_EQ(koEngineGetDefaultAttribute(button, "NOSUCH"), nullptr);
  // A null element or a null name is answered with null and must not be followed.
  EXPECT_EQ(koEngineGetAttribute(nullptr, "ACTIVE"), nullptr);
  EXPECT_EQ(koEngineGetDefaultAttribute(button, nullptr), nullptr);

  Ihandle* dialog = IupDialog(IupVbox(button, canvas, label, text, hbox, nullptr));
  // Mapping makes the widgets, so from here on the same names are answered by them.
  IupMap(dialog);
  EXPECT_STREQ(IupGetAttribute(button, "ACTIVE"), "YES");
  // The widget is changed behind the element's back, so the new answer can only come from asking
  // it.
  button->native->Disable(true);
  EXPECT_STREQ(IupGetAttribute(button, "ACTIVE"), "NO");
  // A dialog window is hidden when made: its controls are not visible.
  EXPECT_STREQ(IupGetAttribute(button, "VISIBLE"), "NO");
  dialog->native->Show(true);
  EXPECT_STREQ(IupGetAttribute(button, "VISIBLE"), "YES");
  // The box has no visible control of its own in the dialog, yet it has to answer VISIBLE like one
  // once the dialog shows.
  EXPECT_STREQ(IupGetAttribute(hbox, "VISIBLE"), "YES");
  button->native->SetPosition(12.9f, 7);
  button->native->SetSize(40, 20);
  // The widget's position is a float and the text is cut to a whole number, so 12.9 reads as 12.
  EXPECT_STREQ(IupGetAttribute(button, "X"), "12");
  EXPECT_STREQ(IupGetAttribute(button, "W"), "40");
  EXPECT_STREQ(IupGetAttribute(button, "RASTERSIZE"), "40x20");
  // WID answers the widget's address itself in the guise of a char pointer. It is not text and
  // must not be read as a string.
  EXPECT_EQ(static_cast<void*>(IupGetAttribute(button, "WID")), static_cast<void*>(button->native));
  // The same attribute was an empty text before mapping; with a widget there is a position to
  // report.
  EXPECT_STREQ(IupGetAttribute(canvas, "POSX"), "0");
  static_cast<GKEdit*>(text->native)->SetText("hello");
  EXPECT_STREQ(IupGetAttribute(text, "VALUE"), "hello");
  // After SetText the caret stands behind the last of the five characters and the whole text is
  // selected.
  EXPECT_STREQ(IupGetAttribute(text, "CARET"), "5");
  EXPECT_STREQ(IupGetAttribute(text, "SELECTEDTEXT"), "hello");
  EXPECT_STREQ(IupGetAttribute(text, "PROTECTED"), "NO");
  button->native->SetFlags(button->native->flags | WNDFLAG_TABSTOP);
  EXPECT_STREQ(IupGetAttribute(button, "TABSTOP"), "YES");
}

TEST_F(NativeAttributes, RasterSizeOfADialogLeavesOutItsDecoration) {
  Ihandle* dialog = IupDialog(IupVbox(nullptr));
  IupMap(dialog);
  dialog->native->SetSize(400, 300);
  // A dialog's raster size is its inside. A resizable frame takes 8 in each direction and the
  // caption 16 more in height, so 400 by 300 leaves 392 by 276.
  EXPECT_STREQ(IupGetAttribute(dialog, "RASTERSIZE"), "392x276");
  EXPECT_STREQ(IupGetAttribute(dialog, "SIZE"), "392x276");
  // While the element maps, the widget's size is not its answer.
  iupTableSet(dialog->env, "IUPWIN_IS_MAPPING", const_cast<char*>("YES"), IUP_STORE_POINTER);
  // Asked directly, because IupGetAttribute could fall back on other answers and hide the null of
  // the native layer.
  EXPECT_EQ(koEngineGetAttribute(dialog, "RASTERSIZE"), nullptr);
  // The mark is taken off again so that the dialog does not count as mapping for whatever follows.
  iupTableRemove(dialog->env, "IUPWIN_IS_MAPPING");
}

TEST_F(NativeAttributes, ValueByType) {
  Ihandle* first = IupToggle("1", nullptr);
  Ihandle* second = IupToggle("2", nullptr);
  // A radio answers VALUE with the name of the toggle that is on, so the toggle needs a name
  // before it can be reported.
  IupSetHandle("second", second);
  Ihandle* frame = IupCreate("frame", nullptr);
  // One toggle sits inside a frame and the other does not, so the radio has toggles at different
  // depths below it.
  IupAppend(frame, first);
  Ihandle* radio = IupCreate("radio", IupVbox(frame, second, nullptr), nullptr);
  ASSERT_NE(radio, nullptr);
  Ihandle* a = IupLabel("a");
  Ihandle* b = IupLabel("b");
  IupSetHandle("layer-a", a);
  Ihandle* zbox = IupZbox(a, b, nullptr);
  Ihandle* list = IupList(nullptr);
  IupSetAttributes(list, "1=one,2=two,3=three,4=four,MULTIPLE=YES");
  Ihandle* single = IupList(nullptr);
  IupSetAttributes(single, "1=one,2=two");
  // Without widgets no toggle is on, so the radio has no value. The zbox does have one: the name
  // of its first child.
  EXPECT_EQ(IupGetAttribute(radio, "VALUE"), nullptr);
  EXPECT_STREQ(IupGetAttribute(zbox, "VALUE"), "layer-a");

  Ihandle* dialog = IupDialog(IupVbox(radio, zbox, list, single, nullptr));
  IupMap(dialog);
  // Switches the toggle on at the widget, so both the radio's and the toggle's answers have to be
  // read from there.
  koSetPropInt(second->native, WNDPROP_STATE, 1);
  EXPECT_STREQ(IupGetAttribute(radio, "VALUE"), "second");
  EXPECT_STREQ(IupGetAttribute(second, "VALUE"), "ON");
  ASSERT_NE(first->native, nullptr);
  EXPECT_STREQ(IupGetAttribute(first, "VALUE"), "OFF");

  auto* rows = dynamic_cast<GKTextListbox*>(list->native);
  ASSERT_NE(rows, nullptr);
  rows->SetItemSelected(0, true);
  rows->SetItemSelected(2, true);
  // A list with MULTIPLE answers one sign for each item, + for selected and - for not. Rows 0 and
  // 2 of four give "+-+-".
  EXPECT_STREQ(IupGetAttribute(list, "VALUE"), "+-+-");
  auto* one = dynamic_cast<GKTextListbox*>(single->native);
  ASSERT_NE(one, nullptr);
  // A single list answers the number of its item counted from 1, which leaves 0 for no selection.
  // Row 1 of the widget is therefore item "2".
  EXPECT_STREQ(IupGetAttribute(single, "VALUE"), "0");
  one->Select(1);
  EXPECT_STREQ(IupGetAttribute(single, "VALUE"), "2");
}

TEST_F(NativeAttributes, FontReachesDescendantsWithoutTheirOwn) {
  Ihandle* plain = IupLabel("plain");
  Ihandle* inner = IupLabel("inner");
  Ihandle* own = IupHbox(inner, nullptr);
  // A FONT of its own shields this box and what is below it from fonts set further up, so the
  // inner label has to stay at 12 throughout.
  IupSetAttribute(own, "FONT", "12");
  Ihandle* nested = IupLabel("nested");
  Ihandle* box = IupVbox(plain, own, IupHbox(nested, nullptr), nullptr);
  Ihandle* dialog = IupDialog(box);
  IupMap(dialog);
  // The cast is unchecked, so this may only be used on mapped labels.
  auto size = [](Ihandle* e) { return static_cast<GKLabel*>(e->native)->fontHeight; };
  ASSERT_EQ(size(inner), 12.0f);

  koSetAttribute(box, "font", "20");
  // Setting the lower case name through koSetAttribute does not carry the size down to the labels.
  // Setting FONT through IupSetAttribute below does, also through the nested box that has no font.
  EXPECT_NE(size(plain), 20.0f);

  IupSetAttribute(box, "FONT", "20");
  EXPECT_EQ(size(plain), 20.0f);
  EXPECT_EQ(size(nested), 20.0f);
  EXPECT_EQ(size(inner), 12.0f);
}

TEST_F(NativeAttributes, SizeOnAMappedDialogDropsItsRasterSizeAndLaysItOutAgain) {
  Ihandle* dialog = IupDialog(IupVbox(IupLabel("x"), nullptr));
  IupSetAttribute(dialog, "RASTERSIZE", "300x200");
  IupMap(dialog);
  ASSERT_EQ(dialog->currentw, 300);
  IupSetAttribute(dialog, "SIZE", "40x20");
  // SIZE and RASTERSIZE push each other out of the table, so the last one set decides the layout.
  // The table is read directly here because IupGetAttribute would answer RASTERSIZE from the
  // mapped widget.
  EXPECT_EQ(iupTableGet(dialog->env, "RASTERSIZE"), nullptr);
  EXPECT_NE(dialog->currentw, 300);
  // The element's current size is the inside, while the widget includes the frame, so the two
  // differ by the border width.
  EXPECT_EQ(dialog->native->width, static_cast<float>(dialog->currentw + koGetDialogBorderWidth(dialog)));
  IupSetAttribute(dialog, "RASTERSIZE", "250x150");
  EXPECT_EQ(iupTableGet(dialog->env, "SIZE"), nullptr);
  EXPECT_EQ(dialog->currentw, 250);
}

TEST_F(NativeAttributes, SettersOnARecordingWidget) {
  Ihandle* canvas = IupCanvas(nullptr);
  RecordingWidget widget;
  RecordingWidget parent;
  parent.AddChild(&widget);
  canvas->native = &widget;
  struct Case {
    const char* name;
    const char* value;
    int32_t property;
    int32_t expected;  // -1: not set
  };
  // Values match in any case. An unknown mode such as MULTIPLY, or a FONT without a number, must
  // not reach the widget at all, which is what -1 stands for.
  const Case cases[] = {
      {"BLENDMODE", "premultiplied", WNDPROP_BLENDMODE, 8193}, {"BLENDMODE", "Additive", WNDPROP_BLENDMODE, 3},
      {"BLENDMODE", "alpha", WNDPROP_BLENDMODE, 33},           {"BLENDMODE", "NONE", WNDPROP_BLENDMODE, 0},
      {"BLENDMODE", "MULTIPLY", WNDPROP_BLENDMODE, -1},        {"FONT", "abc", WNDPROP_FONTSIZE, -1},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or a property set by an earlier one would pass for set by this one.
    widget.ints.clear();
    koSetAttribute(canvas, c.name, c.value);
    if (c.expected < 0)
      EXPECT_EQ(widget.ints.count(c.property), 0u) << c.name << " " << c.value;
    else
      EXPECT_EQ(widget.ints[c.property], c.expected) << c.name << " " << c.value;
  }

  // A code of 0 marks a word that must send no command. The others send exactly one, with a sender
  // of 0.
  const std::pair<const char*, int32_t> scrolls[] = {{"pageup", 133},   {"PAGEDOWN", 134}, {"LineUp", 131},
                                                     {"linedown", 132}, {"top", 135},      {"Bottom", 136},
                                                     {"sideways", 0}};
  for (const auto& [value, code] : scrolls) {
    widget.commands.clear();
    koSetAttribute(canvas, "SCROLL", value);
    if (code == 0) {
      EXPECT_TRUE(widget.commands.empty());
    } else {
      ASSERT_EQ(widget.commands.size(), 1u) << value;
      EXPECT_EQ(widget.commands[0].code, code);
      EXPECT_EQ(widget.commands[0].sender, 0u);
    }
  }

  // The values are set one after another on the same widget: yes sets the flag, OFF clears it,
  // maybe leaves it clear and On sets it again.
  for (const auto& [value, on] : {std::pair{"yes", true}, {"OFF", false}, {"maybe", false}, {"On", true}}) {
    koSetAttribute(canvas, "TABSTOP", value);
    EXPECT_EQ((widget.flags & WNDFLAG_TABSTOP) != 0, on) << value;
  }
  // Both widgets end with this test, so the element lets go of its widget and the parent of its
  // child while both still exist.
  canvas->native = nullptr;
  parent.RemoveChild(&widget);
}

TEST_F(NativeAttributes, TitleTellsTheParentWindow) {
  Ihandle* label = IupLabel("old");
  Ihandle* dialog = MapInDialog(label);
  RecordingWidget parent;
  GKWnd* widget = label->native;
  GKWnd* before = widget->parent;
  // The label's real widget is moved under a recording parent to catch the command that a new
  // title sends upwards.
  before->RemoveChild(widget);
  parent.AddChild(widget);
  IupSetAttribute(label, "TITLE", "new");
  ASSERT_EQ(parent.commands.size(), 1u);
  EXPECT_EQ(parent.commands[0].code, WNDCMD_TITLECHANGED);
  // The command carries the new text by pointer, which is read here before the label changes
  // again.
  EXPECT_STREQ(static_cast<const char*>(parent.commands[0].pointer), "new");
  const char* shown = nullptr;
  widget->GetProperty(WNDPROP_LABEL, &shown);
  EXPECT_STREQ(shown, "new");
  // The widget goes back under its own parent before the dialog is destroyed, and before the
  // recording parent ends with the test.
  parent.RemoveChild(widget);
  before->AddChild(widget);
  IupDestroy(dialog);
}

TEST_F(NativeAttributes, AlphaScaleAndEditSetters) {
  Ihandle* button = IupButton("b", nullptr);
  Ihandle* text = IupText(nullptr);
  Ihandle* dialog = IupDialog(IupVbox(button, text, nullptr));
  IupMap(dialog);
  auto* b = static_cast<GKButton*>(button->native);
  float frame[4] = {};
  // Block properties are read through the address of a pointer, and the floats land in the array
  // it points at.
  float* block = frame;
  ASSERT_EQ(b->GetProperty(WNDPROP_BGCOLOR, &block), WNDPROPTYPE_BLOCK);
  // Alpha runs from 0 to 255 and is held to that range: 300 gives 1, -5 gives 0 and 51 gives 0.2.
  // The red of the frame colour must stay as it was read before.
  for (const auto& [value, alpha] : {std::pair{"300", 1.0f}, {"-5", 0.0f}, {"51", 0.2f}}) {
    IupSetAttribute(button, "ALPHA", value);
    EXPECT_FLOAT_EQ(b->normalFrameColor[3], alpha) << value;
    EXPECT_FLOAT_EQ(b->normalFrameColor[0], frame[0]) << value;
  }

  Ihandle* label = IupLabel("l");
  // The first child of the dialog is the vbox. The label joins a dialog that is already mapped,
  // and its widget is there for use after IupRefresh.
  IupAppend(IupGetNextChild(dialog, nullptr), label);
  IupRefresh(dialog);
  float colour[4] = {};
  block = colour;
  IupSetAttribute(label, "ALPHA", "51");
  ASSERT_EQ(label->native->GetProperty(WNDPROP_FGCOLOR, &block), WNDPROPTYPE_BLOCK);
  // On a label ALPHA works on the text colour, where on a button it works on the frame's. The
  // white stays and only the fourth float changes.
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 1, 1, 0.2f}));

  IupSetAttribute(dialog, "3DSCALE", "1 2 3");
  auto* window = static_cast<GiupDialog*>(dialog->native);
  EXPECT_EQ(window->scale3D.x, 1.0f);
  // The second number changes its sign on the way to the window, while the other two arrive as
  // written.
  EXPECT_EQ(window->scale3D.y, -2.0f);
  EXPECT_EQ(window->scale3D.z, 3.0f);
  IupSetAttribute(dialog, "3DALIGNMENT", "SW");
  EXPECT_EQ(window->alignment3D, 8);

  auto* edit = static_cast<GKEdit*>(text->native);
  IupSetAttribute(text, "APPEND", "abc");
  IupSetAttribute(text, "CARET", "1");
  IupSetAttribute(text, "INSERT", "X");
  // Caret 1 stands between a and b, so the X goes in there.
  EXPECT_STREQ(edit->Text(), "aXbc");
  IupSetAttribute(text, "CARET", "-1");
  // A caret of -1 means the end, which is 4 after the insertion.
  EXPECT_EQ(edit->Caret(), 4);
  IupSetAttribute(text, "NC", "2");
  // A limit below the present length also shortens the text that is already there, from "aXbc" to
  // "aX".
  EXPECT_STREQ(edit->Text(), "aX");
  IupSetAttribute(text, "READONLY", "YES");
  EXPECT_EQ(edit->readOnly, 1);
  // READONLY is compared with its case, so the lower case word switches the flag off again.
  IupSetAttribute(text, "READONLY", "yes");
  EXPECT_EQ(edit->readOnly, 0);
}

TEST_F(NativeAttributes, ParseBoolean) {
  // Answers 1 or 0 for a whole word in any case and -1 for everything else, so callers can tell a
  // plain no from a text that is no boolean. "1" and the longer "YESS" do not count, nor do empty
  // or null texts.
  const std::pair<const char*, int> cases[] = {{"YES", 1}, {"on", 1}, {"No", 0},    {"OFF", 0},
                                               {"1", -1},  {"", -1},  {"YESS", -1}, {nullptr, -1}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(koParseBoolean(text), expected) << OrNull(text);
}

}  // namespace
