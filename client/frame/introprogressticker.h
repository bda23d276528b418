#pragma once
// The start-up progress screens. Every long loader ticks the current one at
// its checkpoints; the screen counts them, keeps the window alive while the
// game loop is not running yet, and plays the start-up sequence: the
// maker's and technology logos with fades, then a loading picture with a
// progress bar. Its destruction plays the rest of the sequence. A ticker is
// used only on the thread that made it.
#include <cstdint>
#include <string>

#include "client/frame/introlayout.h"
#include "gk/gameclock.h"
#include "gk/progressticker.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gkprogressbar.h"

class BaseProgressTicker : public ProgressTickerBase {};

class IntroProgressTicker : public BaseProgressTicker {
 public:
  // The states of the sequence.
  enum State : int32_t {
    kStart = 0,
    kCustomShown = 1,
    kMakerShown = 2,
    kTechnologyShown = 3,
    kPresentsShown = 4,
    kLoading = 5,
    kLoadingDone = 6,
    kFinished = 7,
    kPart1Start = 8,
    kPart1CustomShown = 9,
    kPart1MakerShown = 10,
    kPart2Start = 11,
  };
  static constexpr int32_t kFadeMs = 500;
  static constexpr int32_t kFadeStepMs = 33;

  explicit IntroProgressTicker(int checkpoints);
  ~IntroProgressTicker() override;

  int Tick(const char* file, int line) override;
  void SetTotal(int checkpoints) override;

  // What the user interface may show: a picture before the logos (set
  // before the first tick) and a text line after the bar.
  void SetCustomPicture(const char* name) { m_customName = name ? name : ""; }
  CTextDraw& Text() { return m_text; }

  int32_t State() const { return m_state; }
  int32_t Checkpoints() const { return m_count; }
  const GKIcon& Picture() const { return m_picture; }
  const GKProgressbar& Bar() const { return m_bar; }
  // The start-up pictures: maker, technology, "presents", loading.
  const std::string& PictureName(int index) const { return m_names[index]; }

  // Plays the rest of the sequence, ticking and sleeping, until it is
  // finished or the window is gone; false when the window is gone. The
  // ticker's end plays it too, for whoever does not ask how it ended.
  bool PlayToEnd();

 protected:
  // Starts the sequence at the loading picture with the bar shown.
  void StartAtLoadingPicture();
  void SetState(int32_t state) { m_state = state; }
  // Called before every draw.
  virtual void BeforeDraw() {}
  // Called after every frame the driver presented.
  virtual void AfterPresent() {}
  void PlaceBar();
  GKProgressbar& MutableBar() { return m_bar; }

 private:
  // Runs the state's step; true when the screen is to be drawn.
  bool Step();
  void EnterState(int32_t state);
  // Fades the shown picture out, shows the next one and fades it in.
  void ChangePicture(const std::string& name, IntroPictureKind kind);
  void HidePicture();
  // The blocking fade of the picture's grey from `from` to `to`.
  void Fade(float from, float to);
  void Draw();
  bool PumpWindow();
  // Advances the ticker's clock and reads it.
  int32_t ReadClock();
  int32_t Elapsed() const {
    return static_cast<int32_t>(static_cast<uint32_t>(m_now) - static_cast<uint32_t>(m_stateStart));
  }
  void ReleasePicture(const std::string& name);

  std::string m_names[4];
  std::string m_customName;
  std::string m_shownCustom;
  bool m_makerShown = false;
  bool m_technologyShown = false;
  bool m_presentsShown = false;

  GKIcon m_picture;
  IntroPictureKind m_pictureKind = IntroPictureKind::kLogo;
  bool m_pictureUp = false;  // a picture step is on screen (even without texture)
  GKProgressbar m_bar;
  CTextDraw m_text;

  int32_t m_count = 0;
  int32_t m_total = 0;
  int32_t m_redrawCountdown = 0;
  int32_t m_state = kStart;
  int32_t m_stateStart = 0;
  int32_t m_now = 0;
  int32_t m_lastRedraw = 0;
  bool m_busy = false;
  bool m_windowGone = false;
  GameClock m_clock;
};

// The first part: made on the first thread while the window opens and the
// shaders load. It places the bar before each draw, and its destruction
// also lets go of the bar's picture and unloads its driver texture. Its
// first frame is the program's first: it says so on standard output, with
// the processor time the program has used by then (what starting up cost
// until the player saw something).
class IntroPart1ProgressTickerRT : public IntroProgressTicker {
 public:
  explicit IntroPart1ProgressTickerRT(int checkpoints);
  ~IntroPart1ProgressTickerRT() override;

 protected:
  void BeforeDraw() override;
  void AfterPresent() override;

 private:
  bool m_firstFrameTold = false;
};

// The second part: made on the game thread for the session's loading.
class IntroPart2ProgressTickerGT : public IntroProgressTicker {
 public:
  explicit IntroPart2ProgressTickerGT(int checkpoints);
};

// A plain loading screen (the loading picture and the bar at once), for
// demo playback; its destruction skips the ending.
class LoadingProgressTicker : public IntroProgressTicker {
 public:
  explicit LoadingProgressTicker(int checkpoints);
  ~LoadingProgressTicker() override;
};
