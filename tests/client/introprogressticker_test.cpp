// The start-up progress screens: the sequence of pictures with their holds
// and fades, the ending played by destruction, the redraw rate of the
// loading picture, the guards of Tick and what the screens change on the
// driver. Time is a frozen platform clock that the tests and the screens'
// own sleeps step.
#include "client/frame/introprogressticker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/gameclock.h"
#include "platform/clock.h"
#include "tests/gk/supervisor/cachefixture.h"
#include "tests/support/postedquit.h"

namespace {

// One drawing of the picture: its texture's name, its grey and the time.
struct Drawn {
  std::string name;
  float grey;
  uint32_t time;
};

IntroProgressTicker* g_ticker = nullptr;
std::vector<Drawn>* g_drawn = nullptr;
int g_bars = 0;
// Set by a test to tick from inside the picture's drawing.
std::vector<int>* g_nestedAnswers = nullptr;
// The draw after which the window reports that it was closed, and the driver.
int g_closeAfter = -1;
kestest::RecordingGKGL* g_gl = nullptr;

// Each primitive the driver gets: the bar's meshes are counted, the
// picture's strip noted.
void Observe(const GKPrimitive* primitive) {
  if (!g_ticker || !g_drawn) return;
  for (int i = 0; i < GKProgressbar::kMeshes; ++i)
    if (primitive == &g_ticker->Bar().Mesh(i).primitive) ++g_bars;
  if (primitive != &g_ticker->Picture().quad) return;
  const SuperTexture* texture = g_ticker->Picture().Texture();
  g_drawn->push_back(
      {texture && texture->name ? texture->name : "", g_ticker->Picture().Color()[0], plat::TickCount()});
  if (g_nestedAnswers) g_nestedAnswers->push_back(g_ticker->Tick("nested", 1));
  if (static_cast<int>(g_drawn->size()) == g_closeAfter) g_gl->Answer("PumpMessages", int64_t{0});
}

// The recorder, telling Observe of each primitive while it is drawn.
class ObservingGL : public kestest::RecordingGKGL {
 public:
  void DrawPrimitive(GKPrimitive* primitive, int32_t instances) override {
    RecordingGKGL::DrawPrimitive(primitive, instances);
    Observe(primitive);
  }
};

class IntroTicker : public supervisortest::CacheTest {
 protected:
  void SetUp() override {
    plat::FreezeClock(100000);
    g_fixed_timestep = 0;
    Make();
    g_supervisor = supervisor.get();
    g_drawn = &drawn;
    // The observing recorder draws instead of the fixture's.
    supervisor->SetGraphicsDriver(&driver);
    g_gl = &driver;
    g_bars = 0;
  }
  void TearDown() override {
    // Its textures go back to the recorder that made them.
    supervisor.reset();
    g_ticker = nullptr;
    g_drawn = nullptr;
    g_nestedAnswers = nullptr;
    g_closeAfter = -1;
    g_gl = nullptr;
    g_fxinfo = nullptr;
    g_supervisor = nullptr;
    g_fixed_timestep = 0;
    g_fixed_time = 0;
    plat::ThawClock();
  }

  // The start-up list with pictures for the maker, technology, "presents"
  // and loading rows.
  void MakePictures() {
    FXInfoList* list = fxinfo.AddList("IntroLoaderTextures");
    const char* names[8] = {"unused.png", "maker.png",  "tech.png",   "presents.png",
                            "unused.png", "unused.png", "unused.png", "loading.png"};
    for (const char* name : names) list->AppendRow({name});
    for (int i = 1; i < 4; ++i) WritePicture(names[i], 512, 256);
    WritePicture("loading.png", 1920, 540);
    std::filesystem::create_directories(dir.file("images/station"));
    WritePicture("images/station/progressbar.png", 8, 4);
    g_fxinfo = &fxinfo;
  }

  // The pictures drawn, one entry per run of draws of the same name.
  std::vector<std::string> Sequence() const {
    std::vector<std::string> names;
    for (const Drawn& d : drawn)
      if (names.empty() || names.back() != d.name) names.push_back(d.name);
    return names;
  }

  // The hold of a picture: from the last draw at full grey of its fade-in to
  // the first draw of its fade-out (which also starts at full grey).
  uint32_t Hold(const std::string& name) const {
    std::vector<uint32_t> full;
    for (const Drawn& d : drawn)
      if (d.name == name && d.grey == 1.0f) full.push_back(d.time);
    return full.size() >= 2 ? full[full.size() - 1] - full[full.size() - 2] : 0;
  }

  // The greys of the fade-in of a picture (its first draws up to full grey).
  std::vector<Drawn> FadeIn(const std::string& name) const {
    std::vector<Drawn> fade;
    for (const Drawn& d : drawn) {
      if (d.name != name) continue;
      fade.push_back(d);
      if (d.grey == 1.0f) break;
    }
    return fade;
  }

  ObservingGL driver;
  FXInfo fxinfo;
  std::vector<Drawn> drawn;
};

TEST_F(IntroTicker, AShortLoadStillPlaysTheWholeSecondPartWithItsHolds) {
  MakePictures();
  {
    IntroPart2ProgressTickerGT ticker(988);
    g_ticker = &ticker;
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kPart2Start);
    // A load of 300 ms in ten checkpoints.
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(ticker.Tick("loader", i), 1);
      plat::StepClock(30);
    }
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kTechnologyShown);
    EXPECT_EQ(ticker.Checkpoints(), 10);
  }
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"tech.png", "presents.png", "loading.png"}));
  // Each hold ends at the first tick of the ending (every 30 ms) past it.
  struct Case {
    const char* name;
    uint32_t hold;
  };
  for (const Case& c : {Case{"tech.png", 2000}, Case{"presents.png", 1000}, Case{"loading.png", 3000}}) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(Hold(c.name), c.hold);
    EXPECT_LE(Hold(c.name), c.hold + 60);
  }
  // The loading picture ends black, with the bar hidden before its fade-out.
  EXPECT_EQ(drawn.back().name, "loading.png");
  EXPECT_EQ(drawn.back().grey, 0.0f);
  EXPECT_GT(g_bars, 0);
}

TEST_F(IntroTicker, EveryFadeLastsHalfASecondInStepsOf33Milliseconds) {
  MakePictures();
  {
    IntroPart2ProgressTickerGT ticker(988);
    g_ticker = &ticker;
    ticker.Tick("loader", 1);
  }
  // In: 0 -> 1, out: 1 -> 0, each over 17 draws 33 ms apart.
  for (const char* name : {"tech.png", "presents.png", "loading.png"}) {
    SCOPED_TRACE(name);
    const auto in = FadeIn(name);
    ASSERT_EQ(in.size(), 17u);
    for (size_t k = 0; k < in.size(); ++k) {
      EXPECT_NEAR(in[k].grey, std::min(33.0f * static_cast<float>(k) / 500.0f, 1.0f), 1e-6f) << k;
      if (k > 0) {
        EXPECT_EQ(in[k].time - in[k - 1].time, 33u);
      }
    }
    // The fade-out starts at full grey too: its other 16 draws (the last
    // picture also stays black in the frame of the sequence's end).
    std::vector<float> out;
    bool hold = false;
    for (const Drawn& d : drawn) {
      if (d.name != name) continue;
      if (hold && d.grey < 1.0f) out.push_back(d.grey);
      if (d.grey == 1.0f) hold = true;
    }
    ASSERT_EQ(out.size(), std::string(name) == "loading.png" ? 17u : 16u);
    for (size_t k = 0; k < 16; ++k)
      EXPECT_NEAR(out[k], std::max(1.0f - 33.0f * static_cast<float>(k + 1) / 500.0f, 0.0f), 1e-6f) << k;
  }
}

TEST_F(IntroTicker, TheFirstPartShowsTheMakerAndEndsAfterItsHoldAndEveryCheckpoint) {
  MakePictures();
  struct Probe : IntroPart1ProgressTickerRT {
    using IntroPart1ProgressTickerRT::IntroPart1ProgressTickerRT;
    using IntroProgressTicker::PlayToEnd;
  };
  uint32_t started = 0;
  {
    Probe ticker(180);
    g_ticker = &ticker;
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kPart1Start);
    ticker.Tick("dogame", 4499);
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kPart1CustomShown);
    ticker.Tick("dogame", 4500);
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kPart1MakerShown);
    started = plat::TickCount();
    ticker.PlayToEnd();
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kFinished);
    EXPECT_EQ(ticker.Checkpoints(), 180);  // 2000 ms would have taken fewer ticks
    EXPECT_GE(plat::TickCount() - started, 2000u);
    driver.ClearCalls();
  }
  EXPECT_EQ(Sequence(), std::vector<std::string>{"maker.png"});
  // Its destruction let go of the bar's picture and unloaded it.
  EXPECT_EQ(driver.Count("FreeTexture"), 2u);  // the bar's and the maker's
  EXPECT_EQ(supervisor->UnloadTexture("images/station/progressbar.png"), 1);
}

// The first part's first frame is the program's first: it tells it once,
// with the processor time used by then, and only a frame the driver
// presented counts; the later parts tell nothing.
TEST_F(IntroTicker, TheFirstPartTellsItsFirstPresentedFrameOnce) {
  MakePictures();
  const auto told = [](const std::string& out) {
    size_t n = 0;
    for (size_t at = out.find("First frame shown after "); at != std::string::npos;
         at = out.find("First frame shown after ", at + 1))
      ++n;
    return n;
  };
  {
    driver.Answer("Present", int64_t{0});  // the driver refuses the first frames
    IntroPart1ProgressTickerRT ticker(180);
    g_ticker = &ticker;
    testing::internal::CaptureStdout();
    ticker.Tick("dogame", 4499);
    EXPECT_EQ(told(testing::internal::GetCapturedStdout()), 0u);
    ASSERT_GE(driver.Count("Present"), 1u);
    driver.ClearAnswers();
    testing::internal::CaptureStdout();
    ticker.Tick("dogame", 4500);  // fades the maker in: several frames
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GT(driver.Count("Present"), 2u);
    EXPECT_EQ(told(out), 1u) << out;
    const size_t at = out.find("First frame shown after ");
    ASSERT_NE(at, std::string::npos);
    char* end = nullptr;
    const double seconds = std::strtod(out.c_str() + at + 24, &end);
    EXPECT_GT(seconds, 0.0);
    EXPECT_EQ(std::string(end).rfind(" s of processor time.\n", 0), 0u) << out;
  }
  IntroPart2ProgressTickerGT second(10);
  g_ticker = &second;
  testing::internal::CaptureStdout();
  second.Tick("session", 1);
  EXPECT_EQ(told(testing::internal::GetCapturedStdout()), 0u);
}

TEST_F(IntroTicker, TheLoadingScreenStartsAtItsPictureAndSkipsTheEnding) {
  MakePictures();
  {
    LoadingProgressTicker ticker(988);
    g_ticker = &ticker;
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kLoading);
    EXPECT_TRUE(ticker.Bar().IsShown());
    // The picture fills the frame's width; the bar sits on its bottom edge,
    // 1170 x 57.6 and centred.
    EXPECT_FLOAT_EQ(ticker.Picture().y, 270);
    EXPECT_FLOAT_EQ(ticker.Bar().width, 1170);
    EXPECT_NEAR(ticker.Bar().height, 57.6f, 1e-4f);
    EXPECT_FLOAT_EQ(ticker.Bar().x, 375);
    EXPECT_FLOAT_EQ(ticker.Bar().y, 810);
    EXPECT_EQ(ticker.Tick("demo", 1), 1);
    EXPECT_FLOAT_EQ(ticker.Bar().value, 1);
  }
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].name, "loading.png");
  EXPECT_EQ(drawn[0].grey, 1.0f);
}

// In the driver's surround mode the frame spans three monitors and the
// driver puts 2-D drawing on the middle one: the screen is laid out on a
// third of the frame's width, so it shows whole there.
TEST_F(IntroTicker, InSurroundModeTheLoadingScreenIsLaidOutForTheMiddleMonitor) {
  MakePictures();
  driver.Answer("GetOption(7)", int64_t{1});
  LoadingProgressTicker ticker(988);
  // The picture fills the 640 columns, 180 high and centred; the bar under
  // it, 585 x 86.4 and centred.
  EXPECT_FLOAT_EQ(ticker.Picture().x, 0);
  EXPECT_FLOAT_EQ(ticker.Picture().width, 640);
  EXPECT_FLOAT_EQ(ticker.Picture().y, 450);
  EXPECT_FLOAT_EQ(ticker.Bar().width, 585);
  EXPECT_NEAR(ticker.Bar().height, 86.4f, 1e-4f);
  EXPECT_FLOAT_EQ(ticker.Bar().x, 27.5f);
  EXPECT_FLOAT_EQ(ticker.Bar().y, 630);
}

TEST_F(IntroTicker, TheLoadingPictureIsRedrawnAFortiethOfTheTotalApart) {
  MakePictures();
  LoadingProgressTicker ticker(988);
  g_ticker = &ticker;
  std::vector<int> drawnAt;
  for (int i = 1; i <= 100; ++i) {
    const size_t before = drawn.size();
    ticker.Tick("loader", i);
    if (drawn.size() != before) drawnAt.push_back(i);
  }
  EXPECT_EQ(drawnAt, (std::vector<int>{1, 25, 49, 73, 97}));
  ticker.SetTotal(400);
  drawnAt.clear();
  for (int i = 101; i <= 130; ++i) {
    const size_t before = drawn.size();
    ticker.Tick("loader", i);
    if (drawn.size() != before) drawnAt.push_back(i);
  }
  // The countdown under way shortens to the new rate.
  EXPECT_EQ(drawnAt, (std::vector<int>{110, 120, 130}));
}

TEST_F(IntroTicker, AClosedWindowEndsTheFadeAndTheNextTickAnswersZero) {
  MakePictures();
  IntroPart2ProgressTickerGT ticker(988);
  g_ticker = &ticker;
  g_closeAfter = 3;
  ticker.Tick("loader", 1);
  // The fade-in stopped at the draw that saw the close.
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_LT(drawn.back().grey, 1.0f);
  EXPECT_EQ(ticker.Tick("loader", 2), 0);
  EXPECT_EQ(ticker.Checkpoints(), 1);
  // The quit the fade's pump took is posted again for the loop that ends
  // the run.
  EXPECT_TRUE(kestest::TakePostedQuit());
}

TEST_F(IntroTicker, ATickFromInsideADrawAnswersOneAndIsNotCounted) {
  MakePictures();
  LoadingProgressTicker ticker(988);
  g_ticker = &ticker;
  std::vector<int> nested;
  g_nestedAnswers = &nested;
  EXPECT_EQ(ticker.Tick("loader", 1), 1);
  g_nestedAnswers = nullptr;
  EXPECT_EQ(nested, std::vector<int>{1});
  EXPECT_EQ(ticker.Checkpoints(), 1);
}

TEST_F(IntroTicker, WhileItLivesTheScreenTakesTheInputCallbacksOffAndClearsToBlack) {
  {
    LoadingProgressTicker ticker(10);
    EXPECT_EQ(driver.CallsNamed("SetClearColor"), std::vector<std::string>{"SetClearColor(0, 0, 0, 1)"});
    for (const char* setter : {"SetMouseCallback", "SetMotionCallback", "SetKeyCallback", "SetCharCallback"})
      EXPECT_EQ(driver.CallsNamed(setter), std::vector<std::string>{std::string(setter) + "(null, null)"});
    driver.ClearCalls();
    // A frame: the window's input, then the picture (none here) and the
    // bar (its remainder, then its fill) into the frame target.
    ticker.Tick("loader", 1);
    std::vector<std::string> calls = driver.Calls();
    for (std::string& line : calls) line = line.substr(0, line.find('('));
    EXPECT_EQ(calls, (std::vector<std::string>{"ProcessInput", "PumpMessages", "ProcessCommands", "BeginScene", "Clear",
                                               "SetMaterial", "DrawPrimitive", "SetMaterial", "DrawPrimitive",
                                               "SetMaterial", "SetRenderTarget", "EndScene", "Present"}));
    driver.ClearCalls();
  }
  EXPECT_EQ(driver.Count("SetMouseCallback"), 1u);
  EXPECT_EQ(driver.CallsNamed("SetClearColor"), std::vector<std::string>{"SetClearColor(0, 0, 0, 1)"});
}

TEST_F(IntroTicker, WithoutTheListTheFixedPicturesAreNamedAndMissingOnesKeepTheTiming) {
  IntroPart2ProgressTickerGT ticker(988);
  EXPECT_EQ(ticker.PictureName(0), "images/ostrellogo.startup.png");
  EXPECT_EQ(ticker.PictureName(1), "images/powered.by.vela.dds");
  EXPECT_EQ(ticker.PictureName(2), "images/presents.png");
  EXPECT_EQ(ticker.PictureName(3), "");
  const uint32_t start = plat::TickCount();
  ticker.Tick("loader", 1);
  // No picture drew, yet the fade-in took its time: 17 frames 33 ms apart,
  // and the frame of the state change.
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(plat::TickCount() - start, 16u * 33u);
  EXPECT_EQ(driver.Count("Present"), 18u);
}

TEST_F(IntroTicker, UnderAFrozenGameClockDestructionEndsTheSequenceAtOnce) {
  MakePictures();
  g_fixed_timestep = -1;
  {
    IntroPart2ProgressTickerGT ticker(988);
    g_ticker = &ticker;
    ticker.Tick("loader", 1);
    EXPECT_EQ(ticker.State(), IntroProgressTicker::kTechnologyShown);
    driver.ClearCalls();
  }
  EXPECT_EQ(driver.Count("Present"), 0u);
}

TEST_F(IntroTicker, OnFixedClockStepsTheSequenceRunsWithoutSleeping) {
  MakePictures();
  g_fixed_timestep = 33;
  const uint32_t start = plat::TickCount();
  {
    IntroPart2ProgressTickerGT ticker(988);
    g_ticker = &ticker;
    ticker.Tick("loader", 1);
  }
  EXPECT_EQ(plat::TickCount(), start);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"tech.png", "presents.png", "loading.png"}));
  EXPECT_EQ(FadeIn("tech.png").size(), 17u);
}

}  // namespace
