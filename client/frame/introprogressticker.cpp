/*
 * Shows the start-up and loading screens while other code loads, driven by that code calling Tick
 * at its checkpoints. Tick counts, reads the clock, handles window input and asks Step, a state
 * machine, whether to redraw; a change of picture blocks in Fade, which draws its own frames.
 * Destruction plays the remaining states through PlayToEnd before textures are released and input
 * is reattached. m_busy turns nested ticks away, and m_windowGone, once set, stops further
 * drawing. The derived classes differ mainly in the state they start from.
 */
#include "client/frame/introprogressticker.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/kovirtualscreen.h"
#include "include/gkgl.h"
#include "platform/clock.h"

namespace {

constexpr const char* kListName = "IntroLoaderTextures";
// Rows of the list (from 0): maker, technology, "presents", loading.
constexpr int kListRows[4] = {1, 2, 3, 7};
constexpr const char* kFixedNames[3] = {"images/ostrellogo.startup.png", "images/powered.by.vela.dds",
                                        "images/presents.png"};
// Indices into both m_names and kListRows, so the two must keep the same order.
constexpr int kMaker = 0;
constexpr int kTechnology = 1;
constexpr int kPresents = 2;
constexpr int kLoadingPicture = 3;

constexpr const char* kBarImage = "images/station/progressbar.png";
constexpr const char* kBarColour = "128 192 255 192 *";
constexpr const char* kBarBackgroundColour = "92 92 92 92 *";

// A toolkit colour text ("r g b a *", each 0-255) on one part of the bar.
void SetBarPartColour(GKProgressbar& bar, int32_t part, const char* text) {
  // A number missing from the text keeps its default, which makes the colour opaque when alpha is
  // left out. The trailing asterisk is not read. 128 192 255 192 becomes about 0.50, 0.75, 1 and
  // 0.75.
  int r = 0, g = 0, b = 0, a = 255;
  std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a);
  const float rgba[4] = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                         static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
  bar.selectedPart = part;
  bar.SetBgColor(rgba);
  bar.selectedPart = -1;
}
constexpr int32_t kPictureFlags = static_cast<int32_t>(0xE8000010u);

// How long each picture stays, counted from the end of its fade-in, because EnterState follows
// ChangePicture and takes the clock reading the fade left.
constexpr int32_t kCustomHoldMs = 2000;
constexpr int32_t kLogoHoldMs = 2000;
constexpr int32_t kPresentsHoldMs = 1000;
constexpr int32_t kLoadingHoldMs = 3000;
// The loading picture is drawn this many times over the expected checkpoints.
constexpr int32_t kLoadingRedraws = 40;

// Passed to Tick by PlayToEnd; Tick ignores both the name and the number.
constexpr const char* kEndTickSource = "introprogressticker";
constexpr int kEndTickLine = 484;
constexpr uint32_t kEndTickSleepMs = 30;
// Bounds on the loops that wait for the clock, should it never move.
constexpr int kMaxFadeSteps = 1000;
constexpr int kMaxEndTicks = 1 << 20;

// The frame target's size, the screens are laid out in. In the graphics
// driver's surround mode the screens, like the rest of the interface, keep
// to a third of the frame's width in its middle, where the driver places
// 2-D drawing.
void FrameSize(float& width, float& height) {
  // The index is bounded because it is used directly on the table of resolutions.
  const int32_t index = std::clamp<int32_t>(g_frame_resolution, 0, kFrameResolutionCount - 1);
  width = static_cast<float>(kFrameResolutions[index].width);
  height = static_cast<float>(kFrameResolutions[index].height);
  GKGL* gl = CurrentDriver();
  if (gl && gl->GetOption(kSurroundOption) != 0) width = static_cast<float>(kFrameResolutions[index].width / 3);
}

// g_fixed_timestep has three cases here: -1 stops the clock, 0 follows real time, and other values
// advance it by fixed steps. Only the real-time case needs sleeping, and a stopped clock must
// never be waited for.
bool FrozenGameClock() { return g_fixed_timestep == -1; }
bool RealTimeClock() { return g_fixed_timestep == 0; }

// Sets a flag for a scope.
class BusyScope {
 public:
  // The former value is put back, not false, so an inner scope can't clear the flag while an outer
  // one still needs it.
  explicit BusyScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
  ~BusyScope() { m_flag = m_was; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_flag;
  bool m_was;
};

}  // namespace

// The flag is held throughout, so a checkpoint reached while the widgets and images are set up
// returns from Tick without counting or drawing.
IntroProgressTicker::IntroProgressTicker(int checkpoints) : m_text("") {
  BusyScope busy(m_busy);
  FXInfoList* list = g_fxinfo ? g_fxinfo->FindList(kListName) : nullptr;
  // With a list, a row that is missing or empty leaves its name empty and the screen shows no
  // picture there. Without one the first three names are the fixed ones and the loading picture
  // has none.
  for (int i = 0; i < 4; ++i) {
    if (list) {
      // Rows are only read: looking past the end would add one.
      const FXStringList* row = kListRows[i] < list->Count() ? list->GetRow(kListRows[i]) : nullptr;
      const char* name = row ? row->Word(0) : nullptr;
      m_names[i] = name ? name : "";
    } else if (i < 3) {
      m_names[i] = kFixedNames[i];
    }
  }

  SetBarPartColour(m_bar, 1, kBarColour);
  SetBarPartColour(m_bar, 0, kBarBackgroundColour);
  for (int part = 0; part < GKProgressbar::kParts; ++part) m_bar.SetImage(part, kBarImage);
  m_bar.Show(false);
  m_text.Show(false);
  SetTotal(checkpoints);
  // SetTotal can only lower the countdown, so its first value is set outright here.
  m_redrawCountdown = std::max(1, m_total / kLoadingRedraws);

  m_clock.Reset(0);
  if (GKGL* gl = CurrentDriver()) gl->SetClearColor(0, 0, 0, 1);
  // Input callbacks stay detached for the life of the object; the destructor attaches them again.
  if (g_supervisor) g_supervisor->DetachInputCallbacks();
}

IntroProgressTicker::~IntroProgressTicker() {
  // Must come before the busy flag is set, since Tick does nothing while it is. The derived part
  // is already destroyed here, so the frames drawn now use this class's own BeforeDraw and
  // AfterPresent.
  PlayToEnd();
  BusyScope busy(m_busy);
  // The widgets let go of their textures before the pictures are released by name below.
  for (int part = 0; part < GKProgressbar::kParts; ++part) m_bar.SetPartTexture(part, nullptr);
  m_picture.SetTexture(nullptr);
  // Each picture this screen loaded gives back the texture cache's
  // reference once, even when two rows name the same file.
  std::vector<std::string> loaded;
  // Only pictures that were really shown are listed, and an empty custom name is skipped by the
  // loop. The loading picture isn't listed, so it is not released here.
  const std::pair<bool, const std::string*> pictures[] = {{true, &m_shownCustom},
                                                          {m_makerShown, &m_names[kMaker]},
                                                          {m_technologyShown, &m_names[kTechnology]},
                                                          {m_presentsShown, &m_names[kPresents]}};
  for (const auto& [shown, name] : pictures)
    if (shown && !name->empty() && std::find(loaded.begin(), loaded.end(), *name) == loaded.end())
      loaded.push_back(*name);
  for (const std::string& name : loaded) ReleasePicture(name);
  if (g_supervisor) g_supervisor->AttachInputCallbacks();
  if (GKGL* gl = CurrentDriver()) gl->SetClearColor(0, 0, 0, 1);
}

void IntroProgressTicker::ReleasePicture(const std::string& name) {
  if (g_supervisor && !name.empty()) g_supervisor->ReleaseTextureByName(name.c_str());
}

// May be called again with another total. The factor is the share of one checkpoint, 0.005 for
// 200, and 1 when there are none, which avoids dividing by zero.
void IntroProgressTicker::SetTotal(int checkpoints) {
  m_total = checkpoints;
  m_bar.minimum = 0;
  m_bar.maximum = static_cast<float>(checkpoints);
  m_bar.rangeFactor = checkpoints > 0 ? 1.0f / static_cast<float>(checkpoints) : 1.0f;
  m_bar.needsLayout = 1;
  // A smaller total brings the next redraw nearer; a larger one doesn't put off a redraw that was
  // already close.
  m_redrawCountdown = std::min(m_redrawCountdown, std::max(1, m_total / kLoadingRedraws));
}

// Every call advances the clock, so under fixed steps each reading moves time on even when no real
// time has passed.
int32_t IntroProgressTicker::ReadClock() {
  m_clock.Tick();
  return m_clock.time;
}

// Once ProcessInput has answered 0 the loss is remembered and input is not processed again.
// Without a supervisor the window counts as present.
bool IntroProgressTicker::PumpWindow() {
  if (m_windowGone) return false;
  if (g_supervisor && g_supervisor->ProcessInput() == 0) m_windowGone = true;
  return !m_windowGone;
}

// Returns 0 once the window is gone and 1 otherwise. A nested call made while busy returns 1 and
// is not counted.
int IntroProgressTicker::Tick(const char* /*file*/, int /*line*/) {
  if (m_busy) return 1;
  if (m_windowGone) return 0;
  ++m_count;
  m_bar.value = static_cast<float>(m_count);
  m_bar.needsLayout = 1;
  m_now = ReadClock();
  if (!PumpWindow()) return 0;

  // Step can load textures and run whole fades, and a checkpoint reached from there must not start
  // another step.
  BusyScope busy(m_busy);
  // A window lost during a fade in Step suppresses this draw; the next call reports it with 0.
  if (Step() && !m_windowGone) {
    BeforeDraw();
    Draw();
    m_lastRedraw = m_now;
  }
  return 1;
}

// Call it after ChangePicture: m_now then holds the fade's last reading, and the hold doesn't
// include the fade.
void IntroProgressTicker::EnterState(int32_t state) {
  m_state = state;
  m_stateStart = m_now;
}

// Makes at most one transition per call and returns true when the screen must be redrawn. The full
// run is custom picture, maker, technology, presents, loading; part 1 ends after the maker, and
// part 2 begins with the technology picture.
bool IntroProgressTicker::Step() {
  switch (m_state) {
    case kStart:
    case kPart1Start:
      if (!m_customName.empty()) {
        // Copied so that the destructor releases the picture that was shown, even if m_customName
        // is changed later.
        m_shownCustom = m_customName;
        ChangePicture(m_customName, IntroPictureKind::kCustom);
      }
      EnterState(m_state == kStart ? kCustomShown : kPart1CustomShown);
      return true;
    case kCustomShown:
    case kPart1CustomShown:
      // Without a custom picture there is nothing to hold, and the maker follows at the next tick.
      if (!m_shownCustom.empty() && Elapsed() < kCustomHoldMs) return false;
      m_makerShown = true;
      ChangePicture(m_names[kMaker], IntroPictureKind::kLogo);
      EnterState(m_state == kCustomShown ? kMakerShown : kPart1MakerShown);
      return true;
    case kMakerShown:
      if (Elapsed() < kLogoHoldMs) return false;
      m_technologyShown = true;
      ChangePicture(m_names[kTechnology], IntroPictureKind::kLogo);
      EnterState(kTechnologyShown);
      return true;
    case kTechnologyShown:
      if (Elapsed() < kLogoHoldMs) return false;
      m_presentsShown = true;
      ChangePicture(m_names[kPresents], IntroPictureKind::kLogo);
      EnterState(kPresentsShown);
      return true;
    case kPresentsShown:
      if (Elapsed() < kPresentsHoldMs) return false;
      // The old picture fades out before the bar is shown, so the bar isn't drawn during that
      // fade. It must be shown before ChangePicture, which places the bar only when it is visible.
      HidePicture();
      m_bar.Show(true);
      ChangePicture(m_names[kLoadingPicture], IntroPictureKind::kLoading);
      m_redrawCountdown = std::max(1, m_total / kLoadingRedraws);
      EnterState(kLoading);
      return true;
    case kLoading:
      // Counts checkpoints, not time: with a countdown of 10, nine calls return false and the
      // tenth redraws.
      if (--m_redrawCountdown > 0) return false;
      m_redrawCountdown = std::max(1, m_total / kLoadingRedraws);
      return true;
    // PlayToEnd moves kLoading on to this state, which keeps the picture and bar up for the last
    // hold.
    case kLoadingDone:
      if (Elapsed() < kLoadingHoldMs) return false;
      m_bar.Show(false);
      HidePicture();
      EnterState(kFinished);
      return true;
    case kPart1MakerShown:
      // Waits for both the time and all expected checkpoints. Ticks made by PlayToEnd count as
      // well, so loading that stopped at 37 of 40 still gets past this after three more.
      if (Elapsed() < kLogoHoldMs || m_count < m_total) return false;
      HidePicture();
      EnterState(kFinished);
      return true;
    case kPart2Start:
      m_technologyShown = true;
      ChangePicture(m_names[kTechnology], IntroPictureKind::kLogo);
      EnterState(kTechnologyShown);
      return true;
    default:
      return false;
  }
}

// Fades the old picture out, loads and places the new one, then fades it in, so it returns only
// after both fades. An empty name goes through the same steps with a rectangle of no size.
void IntroProgressTicker::ChangePicture(const std::string& name, IntroPictureKind kind) {
  HidePicture();
  // The window can be lost during the fade-out, and then the new picture isn't loaded.
  if (m_windowGone) return;
  m_picture.SetImage(name.empty() ? nullptr : name.c_str(), kPictureFlags);
  m_pictureKind = kind;
  m_pictureUp = true;
  float width = 0;
  float height = 0;
  FrameSize(width, height);
  const SuperTexture* texture = m_picture.Texture();
  const IntroRect rect = PlaceIntroPicture(kind, texture ? static_cast<float>(texture->width) : 0,
                                           texture ? static_cast<float>(texture->height) : 0, width, height);
  m_picture.SetSize(rect.width, rect.height);
  m_picture.SetPosition(rect.x, rect.y);
  if (m_bar.IsShown()) PlaceBar();
  Fade(0, 1);
}

// m_pictureUp makes a second call do nothing, so a picture can be hidden by a state and again by
// the next ChangePicture without a second fade.
void IntroProgressTicker::HidePicture() {
  if (!m_pictureUp) return;
  Fade(1, 0);
  m_pictureUp = false;
}

// Sets up the loading screen without a fade and without drawing, unlike ChangePicture.
void IntroProgressTicker::StartAtLoadingPicture() {
  BusyScope busy(m_busy);
  m_picture.SetImage(m_names[kLoadingPicture].empty() ? nullptr : m_names[kLoadingPicture].c_str(), kPictureFlags);
  m_pictureKind = IntroPictureKind::kLoading;
  m_pictureUp = true;
  float width = 0;
  float height = 0;
  FrameSize(width, height);
  const SuperTexture* texture = m_picture.Texture();
  const IntroRect rect = PlaceIntroPicture(IntroPictureKind::kLoading, texture ? static_cast<float>(texture->width) : 0,
                                           texture ? static_cast<float>(texture->height) : 0, width, height);
  m_picture.SetSize(rect.width, rect.height);
  m_picture.SetPosition(rect.x, rect.y);
  m_bar.Show(true);
  PlaceBar();
  // The first checkpoint shows the screen.
  m_redrawCountdown = 1;
  m_state = kLoading;
}

// Depends on the picture's rectangle and on whether the text is visible, so it has to be called
// again after either changes.
void IntroProgressTicker::PlaceBar() {
  float width = 0;
  float height = 0;
  FrameSize(width, height);
  const IntroRect picture{m_picture.x, m_picture.y, m_picture.width, m_picture.height};
  const IntroRect bar = PlaceIntroBar(picture, m_text.IsShown(), width, height);
  m_bar.SetPosition(bar.x, bar.y);
  m_bar.SetSize(bar.width, bar.height);
}

// Blends the picture's colour between black (0) and full (1) and draws each step itself. Halfway
// through a fade from 1 to 0 the colour is 0.5. It leaves m_now at the last reading, which
// EnterState then uses.
void IntroProgressTicker::Fade(float from, float to) {
  if (m_windowGone) return;
  // A frozen game clock never lets a fade's time pass: the fade ends at once.
  if (FrozenGameClock()) {
    m_picture.SetColor(to, to, to, 1);
    if (PumpWindow()) Draw();
    return;
  }
  const int32_t start = ReadClock();
  m_now = start;
  for (int step = 0;; ++step) {
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(m_now) - static_cast<uint32_t>(start));
    // A clock that went back counts as no time elapsed, which keeps the colour between from and
    // to.
    float f = std::min(static_cast<float>(std::max(elapsed, 0)) / static_cast<float>(kFadeMs), 1.0f);
    // Forces the end value after the last permitted step, so the loop ends even if the clock
    // stands still.
    if (step >= kMaxFadeSteps) f = 1;
    const float v = from + (to - from) * f;
    m_picture.SetColor(v, v, v, 1);
    if (!PumpWindow()) return;
    Draw();
    if (f >= 1) return;
    // Under fixed clock steps every reading is one step on: no waiting.
    if (RealTimeClock()) plat::SleepMs(kFadeStepMs);
    m_now = ReadClock();
  }
}

// Draws the picture first, then the bar and the text over it, into the offscreen frame. Present is
// called even when BeginScene fails.
void IntroProgressTicker::Draw() {
  GKGL* gl = CurrentDriver();
  if (!gl) return;
  if (gl->BeginScene()) {
    BeginOffscreenFrame(gl);
    gl->Clear(kClearColour | kClearDepth);
    // A missing picture shows nothing.
    if (m_picture.Texture()) m_picture.Draw(gl);
    if (m_bar.IsShown()) m_bar.Draw(gl);
    if (m_text.IsShown()) m_text.Draw(gl);
    PresentOffscreenFrame(gl);
    gl->EndScene();
  }
  if (gl->Present() == 1) AfterPresent();
}

// Runs the remaining states with ordinary ticks and returns false if the window was lost. It must
// not be called while m_busy is set, because Tick would then return without advancing the state.
bool IntroProgressTicker::PlayToEnd() {
  if (m_state == kFinished || m_windowGone) return !m_windowGone;
  // Under a frozen game clock no hold could ever expire.
  if (FrozenGameClock()) {
    m_state = kFinished;
    return true;
  }
  for (int i = 0; i < kMaxEndTicks && m_state != kFinished; ++i) {
    // Tested on every pass, because a run that begins at an earlier picture reaches kLoading only
    // within this loop.
    if (m_state == kLoading) EnterState(kLoadingDone);
    if (Tick(kEndTickSource, kEndTickLine) == 0 || m_state == kFinished) break;
    if (RealTimeClock()) plat::SleepMs(kEndTickSleepMs);
  }
  return !m_windowGone;
}

IntroPart1ProgressTickerRT::IntroPart1ProgressTickerRT(int checkpoints) : IntroProgressTicker(checkpoints) {
  // Set after the base constructor has run, so the first tick starts the short sequence that never
  // shows the loading picture.
  SetState(kPart1Start);
}

IntroPart1ProgressTickerRT::~IntroPart1ProgressTickerRT() {
  // Runs before the base destructor. The bar drops the image first, so it doesn't hold a texture
  // the supervisor is about to unload.
  for (int part = 0; part < GKProgressbar::kParts; ++part) MutableBar().SetPartTexture(part, nullptr);
  if (g_supervisor) g_supervisor->UnloadTexture(kBarImage);
}

void IntroPart1ProgressTickerRT::AfterPresent() {
  // The message is printed once per object, for the first frame presented.
  if (m_firstFrameTold) return;
  m_firstFrameTold = true;
  std::printf("First frame shown after %.3f s of processor time.\n",
              static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
  // Flushed so the line appears at once, even when the output is buffered.
  std::fflush(stdout);
}

void IntroPart1ProgressTickerRT::BeforeDraw() {
  if (Bar().IsShown()) PlaceBar();
}

IntroPart2ProgressTickerGT::IntroPart2ProgressTickerGT(int checkpoints) : IntroProgressTicker(checkpoints) {
  // Skips the custom and maker pictures and goes on through presents and loading.
  SetState(kPart2Start);
}

LoadingProgressTicker::LoadingProgressTicker(int checkpoints) : IntroProgressTicker(checkpoints) {
  StartAtLoadingPicture();
}

// Marks the run finished before the base destructor calls PlayToEnd, which then returns at once,
// without the closing hold and fade.
LoadingProgressTicker::~LoadingProgressTicker() { SetState(kFinished); }
