// The reload after a device reset: the steps in their order on the driver,
// the effect materials and the loading screen; a stop of the loading screen;
// the shader programs' effect wrappers for the main proxy.
#include <algorithm>
#include <memory>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/simpleprogressticker.h"
#include "gk/widgets/gkfont.h"
#include "include/gkeffect.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace supervisortest {
namespace {

// One log of what the reload did: the driver's calls, the console log's
// lines ("[log text]"), the loading screen's ticks ("tick file:line") and
// the reset callback ("[reset callback]"), in order.
struct ReloadLog {
  kestest::RecordingGKGL* gl = nullptr;
  std::vector<std::pair<size_t, std::string>> events;  // at a count of driver calls
  RecordingTicker* ticks = nullptr;                    // made current by the effect material reload
  ProgressTickerBase* screen = nullptr;                // the loading screen it forwards to

  void Add(const std::string& text) { events.emplace_back(gl->Calls().size(), text); }
  std::vector<std::string> Merged() const {
    const std::vector<std::string> calls = gl->Calls();
    std::vector<std::string> out;
    size_t next = 0;
    for (size_t i = 0; i <= calls.size(); ++i) {
      for (; next < events.size() && events[next].first == i; ++next) out.push_back(events[next].second);
      if (i < calls.size()) out.push_back(calls[i]);
    }
    return out;
  }
};
ReloadLog* g_log = nullptr;

// A loading screen put in front of the reload's own: it logs each tick,
// then lets the reload's screen answer, unless its own answers say stop.
class LoggingTicker : public RecordingTicker {
 public:
  int Tick(const char* file, int line) override {
    g_log->Add("tick " + std::string(file) + ":" + std::to_string(line));
    const int mine = RecordingTicker::Tick(file, line);
    const int screen = g_log->screen ? g_log->screen->Tick(file, line) : 1;
    return mine && screen;
  }
};

// The effect material the tests register names a technique list that does
// not exist, so its reload logs one line: there the test's loading screen
// is put in front of the reload's own.
class ReloadSpy : public GameLog {
 public:
  ReloadSpy() : m_previous(g_game_log) { g_game_log = this; }
  ~ReloadSpy() override { g_game_log = m_previous; }
  ReloadSpy(const ReloadSpy&) = delete;
  ReloadSpy& operator=(const ReloadSpy&) = delete;
  void Write(const char* text) override {
    std::string line = text ? text : "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!g_log) return;
    g_log->Add("[log " + line + "]");
    if (line.rfind("Error: NULL technique list", 0) == 0 && g_log->ticks) {
      g_log->screen = g_current_ticker;
      EXPECT_NE(dynamic_cast<SimpleProgressTicker*>(g_log->screen), nullptr);
      g_current_ticker = g_log->ticks;
    }
  }

 private:
  GameLog* m_previous;
};

void OnReset(void*) {
  if (g_log) g_log->Add("[reset callback]");
}

// A program of the registry; it logs what is done to it.
class LoggingProgram : public GKEffect {
 public:
  explicit LoggingProgram(int32_t kind, GKGLEffect* effect, std::vector<std::string>* log) : m_log(log) {
    m_kind = kind;
    m_driverEffect = effect;
  }
  void LookupParameters(GKGL*) override { m_log->push_back("lookup " + Wrapped()); }
  void Release(GKGL*) override { m_log->push_back("release " + Wrapped()); }
  std::string Wrapped() const {
    return dynamic_cast<GKGLEffect_Proxy*>(m_driverEffect) ? "wrapped" : m_driverEffect ? "bare" : "none";
  }

 private:
  std::vector<std::string>* m_log;
};

class ReloadAllTest : public CacheTest {
 protected:
  void SetUp() override {
    Make();
    log.gl = &gl;
    log.ticks = &ticker;
    g_log = &log;
    supervisor->SetResetCallback(&OnReset, nullptr);
  }
  void TearDown() override {
    g_log = nullptr;
    for (SuperTexture* page : GetDefaultFont()->m_pageTextures) supervisor->ReleaseTexture(page);
    GetDefaultFont()->m_pageTextures.clear();
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
  }

  // The eighth entry of the splash list, a font page, two textures from
  // files and one from an image in memory, and one effect material.
  void Fill() {
    FXInfoList* list = fxinfo.AddList("IntroLoaderTextures");
    for (int i = 0; i < 7; ++i) list->AppendRow({"unused.png"});
    list->AppendRow({WritePicture("splash.png")});
    g_fxinfo = &fxinfo;
    fxinfo.AddScriptEntry("FXMat", "fx", nullptr, nullptr);
    fxinfo.AddScriptEntry("FXMat", "fx", "Techniques", "none");
    g_fxfactory = &factory;
    // Its first build logs the same line, before the reload is watched.
    ReloadLog* watching = g_log;
    g_log = nullptr;
    EXPECT_NE(factory.GetMaterial(fxinfo.FindDefinition("fx")), nullptr);
    g_log = watching;
    GetDefaultFont()->m_pageTextures.push_back(supervisor->GetTexture(WritePicture("font_0.png").c_str(), 0));
    a = supervisor->GetTexture(WritePicture("a.png").c_str(), 0);
    b = supervisor->GetTexture(WritePicture("b.png").c_str(), 0);
    GImage image;
    FillImage(image, 2, 2);
    unnamed = supervisor->CreateTextureFromImage(&image, 0, nullptr, nullptr);
    ASSERT_TRUE(a && b && unnamed);
    gl.ClearCalls();
  }

  ReloadLog log;
  LoggingTicker ticker;
  FXInfo fxinfo;
  FXFactory factory;
  ReloadSpy spy;
  SuperTexture* a = nullptr;
  SuperTexture* b = nullptr;
  SuperTexture* unnamed = nullptr;
};

TEST_F(ReloadAllTest, WithNoTexturesAndNoProgramsNothingHappens) {
  supervisor->ReloadAll();
  EXPECT_EQ(log.Merged(), std::vector<std::string>{});
  EXPECT_EQ(supervisor->ReloadAllCount(), 1);
}

TEST_F(ReloadAllTest, TheStepsInTheirOrder) {
  Fill();
  // Clamped, as every picture on the screen.
  const std::string splashFlags = std::to_string(static_cast<int32_t>(0xE8000110u));
  supervisor->ReloadAll();
  const std::vector<std::string> expected = {
      // The glow's size asks for the wide-screen option; without glow
      // shaders nothing more is made.
      "GetOption(7)",
      "[reset callback]",
      // The font's page, then the splash picture.
      "CreateTexture(image 2x2 format 4, 0)",
      "CreateTexture(image 2x2 format 4, " + splashFlags + ")",
      // The loading screen comes up (its width asks for the wide-screen
      // option too), then the effect materials reload.
      "GetOption(7)",
      "SetClearColor(0, 0, 0, 0)",
      "Query(\"GL_RENDERER\")",
      "SetMouseCallback(null, null)",
      "SetMotionCallback(null, null)",
      "SetKeyCallback(null, null)",
      "SetCharCallback(null, null)",
      "[log Error: NULL technique list for effect 'fx', technique 'none'!]",
      // Named textures in name order (the page and the splash are loaded),
      // then the unnamed one (only its owner can make it again).
      "tick supermat:754",
      "CreateTexture(image 2x2 format 4, 0)",
      "tick supermat:754",
      "CreateTexture(image 2x2 format 4, 0)",
      "tick supermat:754",
      "tick supermat:754",
      "tick supermat:759",
      // The loading screen goes, then the splash picture.
      "SetMouseCallback(null, null)",
      "SetMotionCallback(null, null)",
      "SetKeyCallback(null, null)",
      "SetCharCallback(null, null)",
      "SetClearColor(0, 0, 0, 1)",
      "FreeTexture(tex6)",
  };
  EXPECT_EQ(log.Merged(), expected);
  EXPECT_EQ(g_current_ticker, nullptr);
  EXPECT_EQ(gl.NameOf(a->handle), "tex7");
  EXPECT_EQ(gl.NameOf(b->handle), "tex8");
  EXPECT_EQ(unnamed->handle, nullptr);
  SuperTexture* splash = supervisor->GetTexture("splash.png", kTextureNoTick);
  EXPECT_EQ(splash->references, 2);  // the cache's and this test's
  EXPECT_EQ(supervisor->ReleaseTexture(splash), 1);
}

TEST_F(ReloadAllTest, AStopOfTheLoadingScreenStillTakesItDownAndLetsTheSplashGo) {
  Supervisor::InputCallbacks callbacks;
  callbacks.mouse = [](int32_t, float, float, float, float, int32_t, void*) {};
  supervisor->SetInputCallbacks(callbacks);
  Fill();
  ticker.answers = {1, 0};
  supervisor->ReloadAll();
  const std::vector<std::string> merged = log.Merged();
  ASSERT_GE(merged.size(), 9u);
  const std::vector<std::string> tail(merged.end() - 9, merged.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "tick supermat:754", "CreateTexture(image 2x2 format 4, 0)", "tick supermat:754",
                      "SetMouseCallback(fn, null)", "SetMotionCallback(null, null)", "SetKeyCallback(null, null)",
                      "SetCharCallback(null, null)", "SetClearColor(0, 0, 0, 1)", "FreeTexture(tex6)"}));
  EXPECT_EQ(g_current_ticker, nullptr);
  EXPECT_NE(a->handle, nullptr);
  EXPECT_EQ(b->handle, nullptr);  // not reached
  SuperTexture* splash = supervisor->GetTexture("splash.png", kTextureNoTick);
  EXPECT_EQ(splash->references, 2);
  supervisor->ReleaseTexture(splash);
}

TEST_F(ReloadAllTest, ProgramsGetNewWrappersOfTheMainProxy) {
  supervisor->CreateProxies();
  ASSERT_NE(supervisor->MainProxy(), nullptr);
  supervisor->MainProxy()->EnterRecordLock();
  GKGLEffect* vertexEffect = gl.CreateVertexEffect(nullptr, 0, 0);
  GKGLEffect* pairEffect = gl.CreateVertexEffect(nullptr, 0, 0);
  std::vector<std::string> pairLog, otherLog;
  auto* vertex = new LoggingProgram(0, vertexEffect, &otherLog);
  auto* fragment = new LoggingProgram(1, nullptr, &otherLog);  // failed to compile
  auto* pair = new LoggingProgram(2, pairEffect, &pairLog);
  ShaderProgramMap& programs = supervisor->ShaderPrograms();
  programs[{0, "v"}] = vertex;
  programs[{1, "f"}] = fragment;
  programs[{2, "vf"}] = pair;

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    GKGLEffect* before = vertex->m_driverEffect;
    supervisor->ReloadAll();
    auto* wrapper = dynamic_cast<GKGLEffect_Proxy*>(vertex->m_driverEffect);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(vertex->m_driverEffect, before);
    EXPECT_EQ(wrapper->m_real, vertexEffect);  // never a wrapper of a wrapper
    auto* pairWrapper = dynamic_cast<GKGLEffect_Proxy*>(pair->m_driverEffect);
    ASSERT_NE(pairWrapper, nullptr);
    EXPECT_EQ(pairWrapper->m_real, pairEffect);
    EXPECT_EQ(fragment->m_driverEffect, nullptr);
  }
  EXPECT_EQ(pairLog, (std::vector<std::string>{"release bare", "lookup wrapped", "release wrapped", "lookup wrapped"}));
  EXPECT_EQ(otherLog, std::vector<std::string>{});
  supervisor->MainProxy()->LeaveRecordLock();
}

}  // namespace
}  // namespace supervisortest
