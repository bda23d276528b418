// Buttons and labels: the commands a button sends for presses, moves,
// releases, long presses and keys, its click sound and toggle state, its
// styles, what it draws and in which order, where its caption goes, and the
// label's text and background.
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/lastinput.h"
#include "tests/gk/widgets/clickrecorder.h"
#include "tests/gk/widgets/drawspy.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

// A press is the button code with MOUSE_PRESSED added and a release is the code without it. The
// button passes the same value on as word 0 of its commands.
constexpr int32_t kPress = MOUSE_LEFT | MOUSE_PRESSED;
constexpr int32_t kRelease = MOUSE_LEFT;

// A 16 x 16 uncompressed 32-bit TGA of one grey, top row first.
std::string Tga16() {
  // The braces build the string from a list of characters, so the zero bytes of the 18-byte header
  // are kept. The last byte, 0x28, marks the top row first and 8 alpha bits.
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
  for (int i = 0; i < 16 * 16; ++i) t += std::string{'\x80', '\x80', '\x80', '\xff'};
  return t;
}

class ButtonTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    // Has to be in place before a test builds a button, since a new button already holds this
    // image in its normal slot.
    InstallFile(GKButton::kDefaultImage, Tga16());
    StartRecordingClicks();
    // This is global state that the long press test fills in, so it is cleared both before and
    // after each test.
    g_last_input = LastInputModifiers{};
  }
  void TearDown() override {
    g_last_input = LastInputModifiers{};
    StopRecordingClicks();
    FontTest::TearDown();
  }
  // The codes and word 0 the owner got.
  std::vector<std::pair<int32_t, int32_t>> Sent() const {
    // Focus, enter and leave commands are left out, so tests can compare the whole list of what
    // presses and keys caused.
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& c : owner.commands)
      if (c.code != WNDCMD_FOCUS && c.code != WNDCMD_MOUSEENTER && c.code != WNDCMD_MOUSELEAVE)
        got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  // The button has no parent and covers x 100 to 180 and y 100 to 120, so the tests' point (110,
  // 110) lies inside.
  std::unique_ptr<GKButton> MakeButton(const char* caption = "OK") {
    auto b = std::make_unique<GKButton>(caption, &owner, nullptr);
    b->SetPosition(100, 100);
    b->SetSize(80, 20);
    return b;
  }

  // A fixture member, so it outlives the buttons, which are locals of the test bodies and hold a
  // pointer to it.
  RecordingTarget owner{"owner", nullptr};
};

TEST_F(ButtonTest, ANewButtonIsAnAtomicTabStopWithTheDefaultImageAndSound) {
  auto b = MakeButton();
  EXPECT_EQ(b->kind, WNDKIND_BUTTON);
  EXPECT_EQ(b->flags, 0x9u);
  EXPECT_EQ(b->atomic, 1);
  EXPECT_EQ(b->buttonFlags, 0x2800u);
  ASSERT_NE(b->Image(GKButton::kNormal), nullptr);
  EXPECT_STREQ(b->Image(GKButton::kNormal)->name, "images/int_button.tga");
  EXPECT_EQ(b->Image(GKButton::kNormal)->flags, static_cast<int32_t>(0xE8000110u));
  for (int slot = 1; slot < GKButton::kSlots; ++slot) EXPECT_EQ(b->Image(slot), nullptr) << slot;

  const struct {
    const char* set;  // "-": left unset
    std::vector<std::string> played;
  } cases[] = {{"-", {"androidclick"}}, {"", {}}, {"beep", {"beep"}}};
  // One button serves all the cases, and a sound once set stays set, so the unset case has to come
  // first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    if (std::string(c.set) != "-") b->SetProperty(WNDPROP_CLICKSOUND, &c.set);
    PlayedClicks().clear();
    b->HandleMouseButton(kPress, 110, 110, 0);
    b->HandleMouseButton(kRelease, 110, 110, 0);
    EXPECT_EQ(PlayedClicks(), c.played);
  }
}

TEST_F(ButtonTest, PressMoveAndReleaseSendPressDragAndClick) {
  // Distances count from the press at x 110: 115 and 105 are 5 px away, 116 is 6 px, and 300 is
  // well outside the button.
  const struct {
    std::vector<float> movesX;
    float releaseX;
    std::vector<std::pair<int32_t, int32_t>> sent;
  } cases[] = {
      {{115, 105}, 115, {{WNDCMD_PRESS, kPress}, {WNDCMD_CLICK, kRelease}}},  // 5 px either way: no drag
      // 6 px: a drag starts, once.
      {{116, 130}, 116, {{WNDCMD_PRESS, kPress}, {WNDCMD_DRAGSTART, 0}, {WNDCMD_CLICK, kRelease}}},
      {{110}, 300, {{WNDCMD_PRESS, kPress}}},  // released outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.movesX[0]);
    owner.commands.clear();
    auto b = MakeButton();
    EXPECT_EQ(b->HandleMouseButton(kPress, 110, 110, 0), 1);
    // The press takes the mouse capture and the release gives it back, even when it happens
    // outside and sends no click.
    EXPECT_EQ(CaptureTarget, b.get());
    for (float mx : c.movesX) EXPECT_EQ(b->HandleMouseMove(mx, 110, 0), 0);
    b->HandleMouseButton(kRelease, c.releaseX, 110, 0);
    EXPECT_EQ(CaptureTarget, nullptr);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(ButtonTest, ALongPressFiresOnceAndSwallowsTheRelease) {
  // The long press is sent from Update, which is given no input event, so its word comes from this
  // record. That is why KEYMOD_CTRL appears in it although the press itself passed no modifiers.
  g_last_input.mouseCode = kPress;
  g_last_input.keyModifiers = KEYMOD_CTRL;
  auto b = MakeButton();
  b->flags |= WNDFLAG_LONGPRESS;
  b->HandleMouseButton(kPress, 110, 110, 0);
  EXPECT_EQ(b->m_enableupdates, 1);
  // Three steps make 1.5 seconds, yet a single long press may come of them, and the release that
  // follows must not add a click.
  b->Update(0.5f);
  b->Update(0.5f);
  b->Update(0.5f);
  b->HandleMouseButton(kRelease, 110, 110, 0);
  EXPECT_EQ(Sent(), (std::vector<std::pair<int32_t, int32_t>>{
                        {WNDCMD_PRESS, kPress}, {WNDCMD_LONGPRESS, kPress | KEYMOD_CTRL | 0x1000000}}));
  EXPECT_EQ(b->m_enableupdates, 0);

  // A quick click is a plain click.
  owner.commands.clear();
  b->HandleMouseButton(kPress, 110, 110, 0);
  b->Update(0.25f);
  b->HandleMouseButton(kRelease, 110, 110, 0);
  EXPECT_EQ(Sent(), (std::vector<std::pair<int32_t, int32_t>>{{WNDCMD_PRESS, kPress}, {WNDCMD_CLICK, kRelease}}));

  // The press's modifiers may ask for the long press at once.
  owner.commands.clear();
  // The same bit that marks the long press in the word sent above. Set on the press, it sends the
  // command without any Update.
  b->HandleMouseButton(kPress, 110, 110, 0x1000000);
  EXPECT_EQ(Sent().back().first, WNDCMD_LONGPRESS);
}

TEST_F(ButtonTest, GamepadAOnALongPressButtonFlipsOnPressAndAgainOnAQuickRelease) {
  auto b = MakeButton();
  b->flags |= WNDFLAG_LONGPRESS;
  b->SetFocus();
  owner.commands.clear();
  // The press flips the state and plays the sound at once but sends no command, because it is not
  // yet known whether this will be a long press.
  EXPECT_EQ(b->HandleKey(KEY_PAD_A, 1, 0), 1);
  EXPECT_EQ(b->GetState(), 1);
  EXPECT_EQ(PlayedClicks().size(), 1u);
  EXPECT_TRUE(Sent().empty());
  // Released before the timer ran out: the state flips back, a second sound plays and the click is
  // sent now.
  b->HandleKey(KEY_PAD_A, 0, 0);
  EXPECT_EQ(b->GetState(), 0);
  EXPECT_EQ(PlayedClicks().size(), 2u);
  EXPECT_EQ(Sent(), (std::vector<std::pair<int32_t, int32_t>>{{WNDCMD_CLICK, KEY_PAD_A}}));

  // Held until the timer ran out: the release sends nothing.
  owner.commands.clear();
  b->HandleKey(KEY_PAD_A, 1, 0);
  b->Update(1.0f);
  b->HandleKey(KEY_PAD_A, 0, 0);
  // The one command is the long press; a click from the release would make it two.
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].first, WNDCMD_LONGPRESS);
}

TEST_F(ButtonTest, StylesMakeRadioAndCheckButtonsAndAnOnRadioStaysOn) {
  auto b = MakeButton();
  // Starts at a value that is no style, so a GetProperty that writes nothing is noticed.
  int32_t style = -1;
  b->GetProperty(WNDPROP_STYLE, &style);
  EXPECT_EQ(style, 128);  // a push button with an image

  const int32_t radio = 512;
  b->SetProperty(WNDPROP_STYLE, &radio);
  b->GetProperty(WNDPROP_STYLE, &style);
  EXPECT_EQ(style, 512);
  // The second click would turn a toggle off, but a radio button stays on and still reports the
  // click.
  for (int click = 0; click < 2; ++click) {
    owner.commands.clear();
    b->HandleMouseButton(kPress, 110, 110, 0);
    b->HandleMouseButton(kRelease, 110, 110, 0);
    EXPECT_EQ(b->GetState(), 1) << click;
    EXPECT_EQ(Sent().back().first, WNDCMD_CLICK) << click;
  }
  const int32_t toggle = 256;
  b->SetProperty(WNDPROP_STYLE, &toggle);
  EXPECT_EQ(b->GetState(), 0);  // a new style starts off
  // Two full clicks: the first turns the toggle on and the second turns it off again.
  b->HandleMouseButton(kPress, 110, 110, 0);
  b->HandleMouseButton(kRelease, 110, 110, 0);
  b->HandleMouseButton(kPress, 110, 110, 0);
  b->HandleMouseButton(kRelease, 110, 110, 0);
  EXPECT_EQ(b->GetState(), 0);
}

TEST_F(ButtonTest, TheHotkeyLetterIsHighlightedAndFiresFromBothCases) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.SetSize(500, 500);
  GKButton b("Press start", &owner, &parent);
  Place(b, 10, 10, 100, 20);
  const int32_t key = 's';
  b.SetProperty(WNDPROP_HOTKEY, &key);
  // Counted from 0, "Press start" has its first 's' at 3; the later ones are not the highlighted
  // letter.
  EXPECT_EQ(b.Caption()->highlightIndex, 3);
  for (int32_t code : {'S', 's'}) {
    owner.commands.clear();
    // The key goes to the parent, which hands it to the button. The command carries the code as it
    // came in, 'S' or 's'.
    EXPECT_EQ(parent.HandleKey(code, 1, 0), 1);
    EXPECT_EQ(Sent(), (std::vector<std::pair<int32_t, int32_t>>{{WNDCMD_CLICK, code}}));
  }
  // Not on a disabled button; the key climbs on instead.
  b.Disable(true);
  owner.commands.clear();
  // Asked directly, the disabled button returns 0, the answer for a key that was not handled.
  EXPECT_EQ(b.HandleKey('s', 1, 0), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ButtonTest, TheFrameDrawsItsStateImageThenTheOverlaysThenTheCaption) {
  InstallPage("pressed.png", 16, 16);
  InstallPage("disabled.png", 16, 16);
  InstallPage("over.png", 16, 16);
  InstallPage("check.png", 16, 16);
  auto b = MakeButton();
  const char* names[] = {"pressed.png", "disabled.png", "over.png", "check.png"};
  // String properties take the address of a char pointer, hence the array of names.
  b->SetProperty(WNDPROP_IMPRESS, &names[0]);
  b->SetProperty(WNDPROP_IMINACTIVE, &names[1]);
  b->SetProperty(WNDPROP_IMMOUSEOVER, &names[2]);
  b->SetProperty(WNDPROP_IMCHECK, &names[3]);
  // The set state calls for the check overlay and the mouse for the over image, so both overlays
  // are due in one draw.
  b->SetState(1);
  b->OnMouseEnter();
  DrawSpy spy;
  spy.Answer("GetOption", int64_t{1});

  // Each primitive as the texture it showed, its material flags, or
  // "caption" for the caption's glyphs.
  std::vector<std::string> drawn;
  spy.onDraw = [&](const GKPrimitive* p) {
    // Frame and overlays are drawn with the frame's own material, so the address tells them apart
    // from the caption's glyphs.
    if (p->material != &b->Frame().material) {
      drawn.push_back("caption");
      return;
    }
    const SuperTexture* t = p->material->textures[kTextureBase];
    drawn.push_back(std::string(t && t->name ? t->name : "-") + " " + std::to_string(p->material->flags));
  };
  spy.ClearCalls();
  b->Draw(&spy);
  // The state is on but the button is not held down, so the frame shows its normal image and
  // pressed.png does not appear.
  EXPECT_EQ(drawn, (std::vector<std::string>{"images/int_button.tga 12", "check.png 45", "over.png 15", "caption"}));
  // The overlays went through the same frame with flags 45 and 15, so the draw has to put back its
  // texture and flags afterwards.
  EXPECT_EQ(b->Frame().Texture(), b->Image(GKButton::kNormal));
  EXPECT_EQ(b->Frame().material.flags, 12u);
  const std::vector<std::string> calls = spy.Calls();
  EXPECT_EQ(calls.front().substr(0, 9), "GetOption");
  EXPECT_EQ(calls[1], "PushMatrix()");
  // The lift under the mouse moves everything by -5 in z, and the closing PopMatrix keeps it from
  // reaching what is drawn next.
  EXPECT_EQ(calls[2], "Translate((0 0 -5))");
  EXPECT_EQ(calls.back(), "PopMatrix()");
  EXPECT_EQ(b->Caption()->color[2], b->highlightCaptionColor[2]);

  // Disabled: its image and the grey caption, no lift, no mouse-over.
  b->Disable(true);
  drawn.clear();
  spy.ClearCalls();
  b->Draw(&spy);
  // The state is still on, but a disabled button draws neither the check nor the over image.
  EXPECT_EQ(drawn, (std::vector<std::string>{"disabled.png 12", "caption"}));
  EXPECT_EQ(spy.Count("PushMatrix"), 0u);
  EXPECT_EQ(std::vector<float>(b->Caption()->color, b->Caption()->color + 4),
            (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));

  // No offset: no lift at all.
  b->Disable(false);
  const float none[3] = {0, 0, 0};
  // A zero offset clears the flag as well, so the draw skips the matrix calls altogether.
  b->SetProperty(WNDPROP_HIGHLIGHTOFFSET3D, none);
  EXPECT_EQ(b->buttonFlags & GKButton::kUse3DOffset, 0u);
  spy.ClearCalls();
  b->Draw(&spy);
  EXPECT_EQ(spy.Count("PushMatrix"), 0u);
}

TEST_F(ButtonTest, TheGlowBorderWidensTheWindowAndTheCaptionFollowsItsAlignment) {
  auto b = MakeButton("Go");
  b->glowBorder = 3;
  // MakeButton placed the button before it had a border, so position and size are set again for
  // the border to take effect.
  b->SetPosition(100, 100);
  b->SetSize(80, 20);
  float px = 0, py = 0, w = 0, h = 0;
  b->GetPosition(&px, &py);
  b->GetSize(&w, &h);
  // The window grows by the border on each side: 100 - 3 is 97, 80 + 6 is 86 and 20 + 6 is 26. The
  // getters take the border off again, so callers read back what they set.
  EXPECT_EQ(std::vector<float>({b->x, b->y, b->width, b->height}), (std::vector<float>{97, 97, 86, 26}));
  EXPECT_EQ(std::vector<float>({px, py, w, h}), (std::vector<float>{100, 100, 80, 20}));
  EXPECT_EQ(b->Frame().x, 97.0f);
  EXPECT_EQ(b->Frame().width, 86.0f);

  // Left: two advances of "x" in from the glow border.
  b->SetCaptionAlignment(1);
  EXPECT_EQ(b->Caption()->x, 97 + 3 + 2 * b->Caption()->CharAdvance('x'));
  // Right: the caption ends at the glow border.
  b->SetCaptionAlignment(2);
  // 97 + 86 - 3 is 180, the right edge of the button as its caller placed it.
  EXPECT_FLOAT_EQ(b->Caption()->x + b->Caption()->GetTextWidth(), 97 + 86 - 3);
  // A check box: right of its caption-high box.
  const int32_t check = 256;
  b->SetProperty(WNDPROP_STYLE, &check);
  EXPECT_EQ(b->Caption()->x, 97 + b->captionHeight + 1 - 6);
  // For a check box the frame shrinks from the window's 86 to a box as wide as the caption is
  // high.
  EXPECT_EQ(b->Frame().width, b->captionHeight);
}

TEST_F(ButtonTest, ALabelKeepsItsTextAndGetsABackgroundAtTheFirstVisibleColour) {
  GKLabel label("Hello", &owner, nullptr);
  EXPECT_EQ(label.kind, WNDKIND_LABEL);
  EXPECT_EQ(label.flags, 0xAu);
  Place(label, 10, 10, 200, 40);
  label.Draw(&gl);
  ASSERT_NE(label.Text(), nullptr);
  // The draw has built the glyphs. Setting an equal text must leave them alone, while a different
  // one marks them for rebuilding.
  EXPECT_FALSE(label.Text()->NeedsRebuild());
  const char* same = "Hello";
  label.SetProperty(WNDPROP_TEXT, &same);
  EXPECT_FALSE(label.Text()->NeedsRebuild());
  const char* other = "Bye";
  label.SetProperty(WNDPROP_TEXT, &other);
  EXPECT_TRUE(label.Text()->NeedsRebuild());
  const char* text = nullptr;
  EXPECT_EQ(label.GetProperty(WNDPROP_LABEL, &text), WNDPROPTYPE_STRING);
  EXPECT_STREQ(text, "Bye");

  const int32_t odd = 5;
  label.SetProperty(WNDPROP_ALIGNMENT, &odd);
  int32_t alignment = -1;
  EXPECT_EQ(label.GetProperty(WNDPROP_ALIGNMENT, &alignment), WNDPROPTYPE_INT);
  // An alignment the label does not know, here 5, is stored as 0.
  EXPECT_EQ(alignment, 0);

  const float clear[4] = {1, 0, 0, 0};
  label.SetProperty(WNDPROP_BGCOLOR, clear);
  // With an alpha of 0 there is nothing to show, so no background is made yet.
  EXPECT_EQ(label.Background(), nullptr);
  const float red[4] = {1, 0, 0, 0.5f};
  label.SetProperty(WNDPROP_BGCOLOR, red);
  ASSERT_NE(label.Background(), nullptr);
  EXPECT_EQ(label.Background()->MaterialFlags(), 45u);
  EXPECT_EQ(label.Background()->width, 200.0f);
  label.SetProperty(WNDPROP_BGCOLOR, clear);
  // Once made, the background stays and merely takes the clear colour, so the pointer is not null
  // again after this.
  ASSERT_NE(label.Background(), nullptr);
  EXPECT_EQ(label.Background()->Color()[3], 0.0f);

  // The background draws under the text.
  label.SetProperty(WNDPROP_BGCOLOR, red);
  std::vector<bool> background;
  DrawSpy spy;
  // The material's address tells the background from the text, giving one entry per primitive in
  // drawing order.
  spy.onDraw = [&](const GKPrimitive* p) { background.push_back(p->material == &label.Background()->material); };
  label.Draw(&spy);
  // Guards the two index reads below, and shows that the text was drawn as well as the background.
  ASSERT_GE(background.size(), 2u);
  EXPECT_TRUE(background[0]);
  EXPECT_FALSE(background[1]);
}

}  // namespace
}  // namespace widgettest
