// The loading screen of the texture reload: its progress text, its frames
// (every tenth tick), its splash picture and layout, and what it changes on
// the driver while it lives.
#include "gk/supervisor/simpleprogressticker.h"

#include "gk/supervisor/frametargets.h"
#include "gk/fx/fxinfo.h"
#include "gk/widgets/virtualscreen.h"
#include "tests/gk/supervisor/cachefixture.h"
#include "tests/support/postedquit.h"

namespace supervisortest {
namespace {

class LoadingScreen : public CacheTest {
 protected:
  void SetUp() override { Make(); }
  void TearDown() override {
    g_tiled_benchmark = 0;
    g_tile_pass_complete = 0;
    g_ui_size_index = 0;
    g_fxinfo = nullptr;
  }

  // The effects list of splash pictures with the eighth entry named.
  void NameSplash(const char* name) {
    FXInfoList* list = fxinfo.AddList("IntroLoaderTextures");
    for (int i = 0; i < 7; ++i) list->AppendRow({"unused" + std::to_string(i) + ".png"});
    list->AppendRow({name});
    g_fxinfo = &fxinfo;
  }

  FXInfo fxinfo;
};

TEST_F(LoadingScreen, TheProgressTextChangesEveryTenthTick) {
  struct Case {
    int32_t total;
    std::vector<const char*> texts;  // after ticks 10, 20, 30, 40, 50
  };
  const Case cases[] = {
      {40, {"25%", "50%", "75%", "100%", "100%"}},
      {7, {"100%", "100%", "100%", "100%", "100%"}},
      {-1, {"*", "**", "***", "****", "*"}},
      {0, {"*", "**", "***", "****", "*"}},  // no percentage of nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    SimpleProgressTicker ticker(c.total);
    EXPECT_EQ(ticker.ProgressText().text, "/");
    std::vector<std::string> texts;
    for (int i = 1; i <= 50; ++i) {
      EXPECT_EQ(ticker.Tick("supermat", 754), 1);
      if (i % 10 == 0) texts.push_back(ticker.ProgressText().text);
      if (i == 9) {
        EXPECT_EQ(ticker.ProgressText().text, "/");
      }
    }
    EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end()));
    EXPECT_EQ(ticker.TickCount(), 50);
  }
  // Only every tenth tick draws a frame.
  EXPECT_EQ(gl.Count("BeginScene"), 20u);
  EXPECT_EQ(gl.Count("Present"), 20u);
}

TEST_F(LoadingScreen, AFrameDrawsThePictureAndTheTextsIntoTheFrameTarget) {
  {
    SimpleProgressTicker ticker(40);
    for (int i = 0; i < 9; ++i) ticker.Tick("supermat", 754);
    gl.ClearCalls();
    EXPECT_EQ(ticker.Tick("supermat", 754), 1);
    // Without a background picture the icon shows its white 32 x 32
    // square; the texts draw in the default font, which has no glyphs here.
    std::vector<std::string> calls = gl.Calls();
    for (std::string& line : calls) line = line.substr(0, line.find('('));
    EXPECT_EQ(calls, (std::vector<std::string>{"ProcessInput", "PumpMessages", "ProcessCommands", "BeginScene", "Clear",
                                               "SetMaterial", "DrawPrimitive", "SetMaterial", "SetRenderTarget",
                                               "EndScene", "Present"}));
  }

  // The tiled benchmark shows the window only once a pass over the tiles
  // is complete; a stop of the window draws nothing.
  struct Case {
    uint8_t tiled, passComplete;
    int pump;
    const char* last;
    int answer;
    uint8_t passCompleteAfter;
  };
  const Case cases[] = {
      {1, 0, 1, "Flush()", 1, 0},
      {1, 1, 1, "Present()", 1, 0},
      {0, 1, 1, "Present()", 1, 0},
      {0, 0, 0, "ProcessCommands()", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    g_tiled_benchmark = c.tiled;
    g_tile_pass_complete = c.passComplete;
    SimpleProgressTicker ticker(40);
    for (int i = 0; i < 9; ++i) ticker.Tick("supermat", 754);
    gl.ClearCalls();
    gl.Answer("PumpMessages", int64_t{c.pump});
    EXPECT_EQ(ticker.Tick("supermat", 754), c.answer);
    EXPECT_EQ(gl.Calls().back(), c.last);
    EXPECT_EQ(g_tile_pass_complete, c.passCompleteAfter);
    // A quit taken here stays posted for the loop that ends the run.
    EXPECT_EQ(kestest::TakePostedQuit(), c.pump == 0);
    gl.ClearAnswers();
  }
}

TEST_F(LoadingScreen, WhileItLivesInputIsOffAndTheScreenClearsToTransparentBlack) {
  Supervisor::InputCallbacks callbacks;
  callbacks.key = [](int32_t, int32_t, int32_t, void*) {};
  supervisor->SetInputCallbacks(callbacks);
  struct Case {
    const char* renderer;  // null: no answer
    const char* warning;
  };
  const Case cases[] = {
      {"Mesa DRI R200 20011018", "Please update your DRI driver."},
      {"DRI 2001", "Please update your DRI driver."},
      {"Mesa DRI R300 2006", ""},
      {"Intel 2001", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer ? c.renderer : "null");
    gl.ClearAnswers();
    if (c.renderer) gl.Answer("Query", std::string(c.renderer));
    gl.ClearCalls();
    auto ticker = std::make_unique<SimpleProgressTicker>(10);
    EXPECT_EQ(ticker->WarningText().text, c.warning);
    // The virtual screen's width asks for the wide-screen option first.
    EXPECT_EQ(gl.Calls(), (std::vector<std::string>{"GetOption(7)", "SetClearColor(0, 0, 0, 0)", "Query(\"GL_RENDERER\")",
                                                    "SetMouseCallback(null, null)", "SetMotionCallback(null, null)",
                                                    "SetKeyCallback(null, null)", "SetCharCallback(null, null)"}));
    gl.ClearCalls();
    ticker.reset();
    EXPECT_EQ(gl.Calls(), (std::vector<std::string>{"SetMouseCallback(null, null)", "SetMotionCallback(null, null)",
                                                    "SetKeyCallback(fn, null)", "SetCharCallback(null, null)",
                                                    "SetClearColor(0, 0, 0, 1)"}));
  }
}

TEST_F(LoadingScreen, TheSplashPictureIsTheEighthListedOneCentredOnTheVirtualScreen) {
  WritePicture("splash.png", 1024, 64);
  NameSplash("splash.png");
  struct Case {
    int32_t uiSize;
    float iconX, iconY, progressY;
  };
  const Case cases[] = {{0, 448, 508, 1064}, {1, 1408, 1048, 2144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uiSize);
    g_ui_size_index = c.uiSize;
    gl.ClearCalls();
    {
      SimpleProgressTicker ticker(10);
      const GKIcon& icon = ticker.Background();
      ASSERT_NE(icon.Texture(), nullptr);
      EXPECT_STREQ(icon.Texture()->name, "splash.png");
      EXPECT_EQ(icon.Texture()->flags, static_cast<int32_t>(0xe8000110u));
      EXPECT_EQ(icon.Texture()->references, 2);  // the cache's and the picture's
      EXPECT_EQ(icon.MaterialFlags(), 33u | GKIcon::kMaterialFlags2D);
      EXPECT_EQ(icon.width, 1024);
      EXPECT_EQ(icon.height, 64);
      EXPECT_EQ(icon.x, c.iconX);
      EXPECT_EQ(icon.y, c.iconY);
      EXPECT_EQ(ticker.LoadingText().text, "Loading textures...");
      EXPECT_EQ(ticker.LoadingText().x, 0);
      EXPECT_EQ(ticker.LoadingText().y, 16);
      EXPECT_EQ(ticker.WarningText().y, 32);
      EXPECT_EQ(ticker.ProgressText().y, c.progressY);
      EXPECT_EQ(ticker.DriverNameText().text, "");  // installed without a descriptor
      for (const CTextDraw* text : {&ticker.LoadingText(), &ticker.ProgressText(), &ticker.DriverNameText()})
        EXPECT_EQ(text->fontHeight, 16);
    }
    // Gone with the screen: the picture's driver texture and reference.
    SuperTexture* splash = supervisor->GetTexture("splash.png", kTextureNoTick);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(gl.Count("FreeTexture"), 1u);
    EXPECT_EQ(splash->references, 2);  // the cache's and this test's
    supervisor->ReleaseTexture(splash);
  }

  // A shorter list names no picture.
  fxinfo.Clear();
  fxinfo.AddList("IntroLoaderTextures")->AppendRow({"splash.png"});
  SimpleProgressTicker ticker(10);
  EXPECT_EQ(ticker.Background().Texture(), nullptr);
}

}  // namespace
}  // namespace supervisortest
