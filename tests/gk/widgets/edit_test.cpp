// The edit field: the maximum length, typed characters and their folding,
// the clipboard on the whole text, the caret and the first visible
// character of a single line, keys and the commands they send, a read-only
// multiline edit's scrolling, focus, the pointer, and the layout around a
// label.
#include <cstring>
#include <functional>

#include "gk/widgets/gkedit.h"
#include "tests/gk/widgets/drawspy.h"
#include "tests/gk/widgets/fonttestsupport.h"
#include "tests/support/capturedlog.h"

namespace widgettest {
namespace {

class EditTest : public FontTest {
 protected:
  // A single-line edit at (100, 100), 200 x 24, in the tests' font at
  // height 16 (12 per character, lines 16 high), inside a parent that
  // records the keys that climb to it.
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    Place(parent, 0, 0, 1920, 1080);
    parent.AddChild(&edit);
    Place(edit, 100, 100, 200, 24);
  }
  void TearDown() override {
    parent.RemoveChild(&edit);
    FontTest::TearDown();
  }
  std::string Text() const { return edit.Text(); }
  void Type(const std::string& chars) {
    for (unsigned char c : chars) edit.HandleChar(c);
  }
  void Key(int32_t key, int32_t mods = 0) { edit.HandleKey(key, 1, mods); }
  std::vector<std::pair<int32_t, int32_t>> Sent() const {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& c : owner.commands)
      if (c.code != WNDCMD_FOCUS) got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  std::string Clipboard() {
    char* text = gl.GetClipboardText();
    std::string s = text ? text : "";
    std::free(text);
    return s;
  }

  RecordingTarget owner{"owner", nullptr};
  RecordingWindow parent{"parent", &trace, nullptr};
  GKEdit edit{&owner, nullptr};
};

TEST_F(EditTest, TheTextKeepsWithinTheMaximumLength) {
  EXPECT_EQ(edit.kind, WNDKIND_EDIT);
  EXPECT_EQ(edit.flags, 0x29u);
  EXPECT_EQ(edit.MaxLength(), 160u);
  edit.SetFocus();
  Type(std::string(170, 'x'));
  EXPECT_EQ(edit.Length(), 160u);
  EXPECT_EQ(Text(), std::string(160, 'x'));
  // A paste inserts only what fits; carriage returns are dropped and count
  // against the room.
  edit.SetText(std::string(150, 'y').c_str());
  gl.SetClipboardText("ab\r\ncdefghijklmn", 16);
  Type("\x16");
  EXPECT_EQ(Text(), std::string(150, 'y') + "abcdefghij");
  edit.SetText("ab");
  edit.InsertText("1\r\n2");
  EXPECT_EQ(Text(), "ab1\n2");
  // A smaller maximum cuts the text; the caret stays inside it.
  edit.SetText("hello world");
  const int32_t five = 5;
  edit.SetProperty(WNDPROP_MAXCHARS, &five);
  EXPECT_EQ(Text(), "hello");
  EXPECT_EQ(edit.Caret(), 5);
  edit.SetText("hello world");
  EXPECT_EQ(Text(), "hello");
  // Out-of-range maxima are clamped with a log line each.
  kestest::CapturedLog log;
  for (int32_t wanted : {-1, 1000000}) edit.SetProperty(WNDPROP_MAXCHARS, &wanted);
  EXPECT_EQ(edit.MaxLength(), 65535u);
  EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 2) << log.text;
  // The caret property: -1 and places past the end are the end.
  edit.SetText("abcdef");
  for (int32_t at : {2, -1, 0, 99}) {
    edit.SetProperty(WNDPROP_CARET, &at);
    EXPECT_EQ(edit.Caret(), at == 2 || at == 0 ? at : 6) << at;
  }
}

TEST_F(EditTest, TypedCharactersArePrintableOrFolded) {
  edit.SetFocus();
  struct Case {
    int32_t code;
    const char* inserted;
  } cases[] = {
      {'a', "a"},  {0xE9, "e"}, {0x01, "?"}, {0xC5, "A"}, {0xFF, "y"}, {0x8A, "z"},
      {0xD7, "?"}, {127, ""},   {8, ""},     {27, ""},    {9, ""},     {300, "?"},
  };
  for (const Case& c : cases) {
    edit.SetText("");
    EXPECT_EQ(edit.HandleChar(c.code), 1) << c.code;
    EXPECT_EQ(Text(), c.inserted) << c.code;
  }
  // A read-only edit refuses characters, but copies.
  edit.SetText("keep");
  edit.readOnly = 1;
  EXPECT_EQ(edit.HandleChar('a'), 0);
  EXPECT_EQ(edit.HandleChar(24), 0);
  EXPECT_EQ(edit.HandleChar(3), 1);
  EXPECT_EQ(Text(), "keep");
  EXPECT_EQ(Clipboard(), "keep");
}

TEST_F(EditTest, TheClipboardTakesTheWholeTextOrItsMask) {
  edit.SetFocus();
  edit.SetText("secret");
  Type("\x03");
  EXPECT_EQ(Clipboard(), "secret");
  Type("\x18");  // Ctrl-X: cut everything, no selection needed
  EXPECT_EQ(Clipboard(), "secret");
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(edit.Caret(), 0);
  const int32_t on = 1;
  edit.SetProperty(WNDPROP_PASSWORD, &on);
  edit.SetText("hunter2");
  EXPECT_EQ(edit.TextDraw()->text, "*******");
  Type("\x03");
  EXPECT_EQ(Clipboard(), "************");
  Type("\x18");
  EXPECT_EQ(Clipboard(), "************");
  EXPECT_EQ(Text(), "");
  // The mask is one asterisk per character, at most 160.
  CTextDraw masked;
  masked.SetMaskedText(std::string(300, 'p').c_str());
  EXPECT_EQ(masked.text, std::string(160, '*'));
}

TEST_F(EditTest, PastedTextFollowsTheTypingRules) {
  edit.SetFocus();
  // A colour escape and a line feed cannot reach a single line.
  gl.SetClipboardText("a\x7f" "ff0000b\nc", 11);
  Type("\x16");
  EXPECT_EQ(Text(), "a?ff0000bc");
  edit.SetText("");
  gl.SetClipboardText("t\tu\xe9", 4);
  Type("\x16");
  EXPECT_EQ(Text(), "tue");
  // A multiline edit keeps tabs and line feeds.
  edit.SetMultiline(false);
  edit.SetText("");
  gl.SetClipboardText("t\tu\r\nv", 6);
  Type("\x16");
  EXPECT_EQ(Text(), "t\tu\nv");
}

TEST_F(EditTest, TheCaretScrollsASingleLineBackByEightAndForwardByOne) {
  edit.SetFocus();
  // 197 units of room: 16 characters of 12.
  edit.SetText(std::string(40, 'm').c_str());
  EXPECT_EQ(edit.FirstVisible(), 24);
  EXPECT_EQ(edit.TextDraw()->text, std::string(16, 'm'));
  for (int i = 0; i < 15; ++i) Key(KEY_LEFT);
  EXPECT_EQ(edit.Caret(), 25);
  EXPECT_EQ(edit.FirstVisible(), 24);
  Key(KEY_LEFT);  // onto the first visible character: back by 8
  EXPECT_EQ(edit.FirstVisible(), 16);
  Key(KEY_HOME);
  EXPECT_EQ(edit.FirstVisible(), 0);
  for (int i = 0; i < 16; ++i) Key(KEY_RIGHT);
  EXPECT_EQ(edit.FirstVisible(), 0);
  Key(KEY_RIGHT);
  EXPECT_EQ(edit.FirstVisible(), 1);
  Key(KEY_RIGHT);
  EXPECT_EQ(edit.FirstVisible(), 2);
  Key(KEY_END);
  EXPECT_EQ(edit.FirstVisible(), 24);
  // Never below 0.
  edit.SetText(std::string(20, 'm').c_str());
  EXPECT_EQ(edit.FirstVisible(), 4);
  for (int i = 0; i < 16; ++i) Key(KEY_LEFT);
  EXPECT_EQ(edit.FirstVisible(), 0);
  // Editing keys.
  edit.SetText("abcd");
  Key(KEY_LEFT);
  Key(KEY_BACKSPACE);
  EXPECT_EQ(Text(), "abd");
  Key(KEY_DELETE);
  EXPECT_EQ(Text(), "ab");
  Key(KEY_DELETE);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditTest, KeysSendTheirCommandsAndTabTravelsUnlessKept) {
  edit.SetFocus();
  edit.SetText("abc");
  struct Case {
    const char* what;
    int32_t wantTab, readOnly, mods;
    int32_t key;  // pressed key, or -char for a typed character
    std::vector<std::pair<int32_t, int32_t>> sent;
    bool travels;
  } cases[] = {
      {"Enter", 0, 0, 0, -13, {{WNDCMD_ENTER, 0}}, false},
      {"Escape", 0, 0, 0, KEY_ESCAPE, {{WNDCMD_ESCAPE, 0}}, false},
      {"typed Tab kept", 1, 0, 0, -9, {{WNDCMD_TABCOMPLETE, 3}}, false},
      {"typed Tab", 0, 0, 0, -9, {}, false},
      {"Tab key", 0, 0, 0, KEY_TAB, {{WNDCMD_EDITKEY, KEY_TAB}}, true},
      {"Tab key kept", 1, 0, 0, KEY_TAB, {{WNDCMD_EDITKEY, KEY_TAB}}, false},
      {"Ctrl-Tab kept", 1, 0, KEYMOD_CTRL, KEY_TAB, {{WNDCMD_EDITKEY, KEY_TAB}}, true},
      {"PageUp", 0, 0, 0, KEY_PAGEUP, {{WNDCMD_EDITKEY, KEY_PAGEUP}}, true},
      {"PageDown", 0, 0, 0, KEY_PAGEDOWN, {{WNDCMD_EDITKEY, KEY_PAGEDOWN}}, true},
      {"Up", 0, 0, 0, KEY_UP, {{WNDCMD_EDITKEY, KEY_UP}}, false},
      {"read-only Tab", 0, 1, 0, KEY_TAB, {}, false},
      {"F1", 0, 0, 0, KEY_F1, {}, true},
      {"gamepad A", 0, 0, 0, KEY_PAD_A, {}, true},
      {"Insert", 0, 0, 0, KEY_INSERT, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit.wantTab = c.wantTab;
    edit.readOnly = static_cast<uint8_t>(c.readOnly);
    owner.commands.clear();
    trace.clear();
    if (c.key < 0)
      edit.HandleChar(-c.key);
    else
      Key(c.key, c.mods);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(!trace.empty(), c.travels);
  }
  EXPECT_EQ(FocusTarget, &edit);
}

TEST_F(EditTest, AReadOnlyMultilineEditScrollsByArrowsAndPassesThemOnAtTheEnds) {
  Place(edit, 100, 100, 200, 50);  // 48 visible under the border
  edit.SetMultiline(false);
  edit.SetText("1\n2\n3\n4\n5\n6");  // six lines, 96 high
  EXPECT_FLOAT_EQ(edit.ScrollRange(), 48);
  edit.readOnly = 1;
  edit.SetFocus();
  Key(KEY_HOME);
  EXPECT_FLOAT_EQ(edit.ScrollPosition(), 0);
  trace.clear();
  Key(KEY_RIGHT);  // already at the top: passed on
  EXPECT_EQ(trace.size(), 1u);
  Key(KEY_LEFT);
  EXPECT_FLOAT_EQ(edit.ScrollPosition(), 16);
  Key(KEY_DOWN);
  Key(KEY_LEFT);
  Key(KEY_LEFT);
  EXPECT_FLOAT_EQ(edit.ScrollPosition(), 48);
  trace.clear();
  owner.commands.clear();
  Key(KEY_LEFT);  // at the bottom: passed on
  EXPECT_EQ(trace.size(), 1u);
  EXPECT_TRUE(owner.commands.empty());
  Key(KEY_RIGHT);
  EXPECT_FLOAT_EQ(edit.ScrollPosition(), 32);
  EXPECT_EQ(Sent(), (std::vector<std::pair<int32_t, int32_t>>{{WNDCMD_TOP, 0}}));
  Key(KEY_END);
  EXPECT_EQ(Sent().back().first, WNDCMD_BOTTOM);
  // Writable again, every change tells the owner where the scroll is.
  edit.readOnly = 0;
  for (const char* chars : {"x", "\r", "\x16"}) {
    owner.commands.clear();
    Type(chars);
    ASSERT_FALSE(Sent().empty()) << chars;
    const int32_t code = Sent().back().first;
    EXPECT_TRUE(code == WNDCMD_TOP || code == WNDCMD_BOTTOM) << chars;
  }
  // The wheel pages by half the height.
  Key(KEY_HOME);
  edit.HandleMouseButton(MOUSE_WHEELDOWN | MOUSE_PRESSED, 150, 120, 0);
  EXPECT_FLOAT_EQ(edit.ScrollPosition(), 25);
  int32_t state = 0;
  EXPECT_EQ(edit.GetProperty(WNDPROP_SCROLLSTATE, &state), WNDPROPTYPE_INT);
  EXPECT_EQ(state, 1);
}

TEST_F(EditTest, AMultilineEditsScrollBarCoversItsTextAndScrollsIt) {
  Place(edit, 100, 100, 200, 50);
  edit.SetMultiline(false);
  edit.SetText("1\n2\n3\n4\n5\n6");  // 96 high, 48 visible
  edit.SetFocus();
  Key(KEY_HOME);
  GKScrollBar* bar = edit.ScrollBar();
  ASSERT_NE(bar, nullptr);
  // At the right inside the border, as wide as the toolkit's default; the
  // frame leaves it room.
  EXPECT_EQ(bar->x, 100 + 200 - 16 - 1.0f);
  EXPECT_EQ(bar->y, 101.0f);
  EXPECT_EQ(bar->height, 48.0f);
  EXPECT_EQ(edit.Frame().width, 200 - 1 - 1 - 16.0f);
  EXPECT_FLOAT_EQ(bar->maximum, 48);
  EXPECT_FLOAT_EQ(bar->pageSize, 24);  // 48 x 48 / 96
  // Its lower arrow, pressed through the edit, scrolls the text a line.
  EXPECT_EQ(edit.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 290, 145, 0), 1);
  EXPECT_EQ(edit.HandleMouseButton(MOUSE_LEFT, 290, 145, 0), 1);
  EXPECT_FLOAT_EQ(edit.ScrollPosition(), 16);
  EXPECT_FLOAT_EQ(bar->position, 16);
  EXPECT_FLOAT_EQ(edit.TextDraw()->y, 101 - 16.0f);
  float point[2] = {290, 120};
  EXPECT_EQ(edit.GetProperty(WNDPROP_OVERSCROLLBAR, point), WNDPROPTYPE_INT);
  point[0] = 150;
  EXPECT_EQ(edit.GetProperty(WNDPROP_OVERSCROLLBAR, point), WNDPROPTYPE_NONE);
  // A wider bar narrows the frame.
  const float width = 24;
  edit.SetProperty(WNDPROP_SCROLLBARWIDTH, &width);
  EXPECT_EQ(bar->width, 24.0f);
  EXPECT_EQ(edit.Frame().width, 200 - 1 - 1 - 24.0f);
}

// Each line that touches the box is drawn, whatever the scroll: the text
// window above the box still spans its lines.
TEST_F(EditTest, AScrolledMultilineEditDrawsTheLinesInView) {
  Place(edit, 100, 100, 200, 50);  // 48 visible under the border
  edit.SetMultiline(false);
  edit.SetText("1\n2\n3\n4\n5\n6");  // six lines, 16 high each
  edit.SetFocus();
  Key(KEY_HOME);
  // The glyph quads the text window draws.
  const auto glyphsDrawn = [this] {
    DrawSpy spy;
    size_t vertices = 0;
    const QuadBatch& glyphs = edit.TextDraw()->glyphs;
    spy.onDraw = [&](const GKPrimitive* p) {
      for (size_t i = 0; i < glyphs.m_batches.size(); ++i)
        if (p == &glyphs.m_batches[i].primitive) vertices += static_cast<size_t>(p->count);
    };
    edit.Draw(&spy);
    return vertices / 4;
  };
  EXPECT_EQ(glyphsDrawn(), 3u);  // lines 1 to 3
  struct Case {
    const char* how;
    std::function<void()> scroll;
    float position;
    size_t lines;
  };
  const auto wheel = [this] { edit.HandleMouseButton(MOUSE_WHEELDOWN | MOUSE_PRESSED, 150, 120, 0); };
  // Lines 2 to 5 in part or whole, then lines 3 (its bottom touching the
  // box's top) to 6.
  const Case cases[] = {{"a wheel notch", wheel, 25, 4}, {"another to the end", wheel, 48, 4}};
  for (const Case& c : cases) {
    c.scroll();
    EXPECT_FLOAT_EQ(edit.ScrollPosition(), c.position) << c.how;
    EXPECT_FALSE(edit.TextDraw()->ClipIsEmpty()) << c.how;
    EXPECT_EQ(glyphsDrawn(), c.lines) << c.how;
  }
}

TEST_F(EditTest, FocusSwitchesCharacterEventsAndTheFrameColour) {
  edit.SetFocus();
  EXPECT_EQ(gl.CallsNamed("EnableCharEvents"), std::vector<std::string>{"EnableCharEvents(1)"});
  EXPECT_EQ(std::vector<float>(edit.Frame().material.diffuse, edit.Frame().material.diffuse + 4),
            std::vector<float>(edit.highlightFrameColor, edit.highlightFrameColor + 4));
  parent.SetFocus();
  EXPECT_EQ(gl.CallsNamed("EnableCharEvents").back(), "EnableCharEvents(0)");
  EXPECT_EQ(Sent().back().first, WNDCMD_EDITLOSTFOCUS);
  EXPECT_EQ(edit.Frame().material.diffuse[0], edit.normalFrameColor[0]);
  EXPECT_EQ(edit.Frame().material.diffuse[0], 20.0f / 255.0f);
}

TEST_F(EditTest, ThePointerPlacesTheCaretAndAPressOutsideFocusesTheParent) {
  edit.SetText("abcdef");
  // A press takes the focus with the caret under the pointer (the text
  // starts one unit in, behind the border).
  EXPECT_EQ(edit.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 100 + 1 + 12 * 2 + 2, 110, 0), 1);
  EXPECT_EQ(FocusTarget, &edit);
  EXPECT_EQ(edit.Caret(), 2);
  EXPECT_EQ(edit.HandleMouseButton(MOUSE_LEFT, 100 + 1 + 12 * 4 + 2, 110, 0), 1);
  EXPECT_EQ(edit.Caret(), 4);
  trace.clear();
  edit.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 50, 50, 0);
  EXPECT_EQ(FocusTarget, &parent);
  EXPECT_EQ(trace.back(), "parent button 9");
  // A read-only edit without the focus leaves the press to others.
  edit.readOnly = 1;
  EXPECT_EQ(edit.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 150, 110, 0), 0);
  EXPECT_EQ(FocusTarget, &parent);
}

TEST_F(EditTest, TheLabelAndBorderLinesFrameTheBox) {
  edit.SetLabel("Name");  // 48 wide
  const GK2DLine* top = edit.BorderLine(0);
  EXPECT_EQ(top->x, 148.0f);
  EXPECT_EQ(top->width, 151.0f);  // 200 - 48 - 1
  EXPECT_EQ(edit.BorderLine(1)->height, 23.0f);
  EXPECT_EQ(edit.BorderLine(2)->width, -151.0f);
  EXPECT_EQ(edit.BorderLine(3)->height, -23.0f);
  EXPECT_EQ(edit.Frame().x, 149.0f);
  EXPECT_EQ(edit.Frame().width, 150.0f);
  EXPECT_EQ(edit.Label()->y, 101.0f);
  edit.SetLabel(nullptr);
  EXPECT_EQ(edit.Frame().x, 101.0f);
  // Drawn focused: frame, text, caret, then the four lines.
  edit.SetText("ab");
  edit.SetFocus();
  DrawSpy spy;
  std::vector<int32_t> types;
  spy.onDraw = [&](const GKPrimitive* p) { types.push_back(p->type & 0xFF); };
  edit.Draw(&spy);
  ASSERT_GE(types.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(types.end() - 5, types.end()),
            (std::vector<int32_t>{kPrimLineList, kPrimLineList, kPrimLineList, kPrimLineList, kPrimLineList}));
  const float* caret = edit.CaretPrimitive().positions;
  EXPECT_FLOAT_EQ(caret[0], 100 + 24 + 1 + 0.5f);
  EXPECT_FLOAT_EQ(caret[1], 101.5f);
  EXPECT_FLOAT_EQ(caret[4], 117.5f);
}

}  // namespace
}  // namespace widgettest
