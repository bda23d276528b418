// Cascaded shadow maps over a recording driver: the atlas and its fallbacks,
// the cascade settings, the cascade matrices, the blur, and the shadow
// workers recording into the proxies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "gk/cputopology.h"
#include "gk/gamelog.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/shadowmaps.h"
#include "gk/supervisor/shadowworkers.h"
#include "platform/threads.h"
#include "tests/gk/supervisor/cachefixture.h"
#include "tests/support/hangbound.h"

namespace supervisortest {
namespace {

class LinesLog : public GameLog {
 public:
  LinesLog() : m_previous(g_game_log) { g_game_log = this; }
  ~LinesLog() override { g_game_log = m_previous; }
  LinesLog(const LinesLog&) = delete;
  LinesLog& operator=(const LinesLog&) = delete;
  void Write(const char* text) override { lines.emplace_back(text ? text : ""); }
  std::vector<std::string> lines;

 private:
  GameLog* m_previous;
};

// The recorder, keeping every projection and the viewports it was given.
class ShadowGL : public kestest::RecordingGKGL {
 public:
  void SetProjectionMatrix(const Matrix4* m) override {
    projections.push_back(*m);
    RecordingGKGL::SetProjectionMatrix(m);
  }
  void SetViewport(float x, float y, float w, float h) override {
    viewports.push_back({x, y, w, h});
    RecordingGKGL::SetViewport(x, y, w, h);
  }
  std::vector<Matrix4> projections;
  std::vector<std::vector<float>> viewports;
};

GKEffect* CreateShadowFragment() { return new GKVPEffect(0); }

class ShadowMapsTest : public CacheTest {
 protected:
  ShadowMapsTest() : m_saved(g_shadow_variables) {}
  ~ShadowMapsTest() override {
    supervisor.reset();
    g_shadow_variables = m_saved;
  }

  // A supervisor over the shadow GL with both shadow shaders and a sun.
  void MakeShadows() {
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&sgl);
    supervisor->RegisterShaderFactory("shaders/shadow.cg", &CreateGenericVPEffect, 0);
    supervisor->RegisterShaderFactory("shaders/shadow.cg", &CreateShadowFragment, 1);
    supervisor->RegisterShaderFactory("shaders/shadowblur.cg", &CreateShadowBlurVPEffect, 0);
    supervisor->RegisterShaderFactory("shaders/shadowblur.cg", &CreateShadowBlurFPEffect, 1);
    dir.write("shaders/shadow.cg", "shadow");
    dir.write("shaders/shadowblur.cg", "blur");
    Options(1, 1);
    ASSERT_EQ(ReloadShaders(), 1);
    sun.m_pos = {0, -1, 0};
    supervisor->AddLight(&sun);
  }
  // Shadows and shaders on, with the depth options given.
  void Options(int64_t sign, int64_t range) {
    sgl.ClearAnswers();
    sgl.Answer("GetOption(23)", int64_t{1});
    sgl.Answer("GetOption(4)", int64_t{1});
    sgl.Answer("GetOption(20)", sign);
    sgl.Answer("GetOption(21)", range);
  }

  SuperTexture* Atlas() { return supervisor->ShadowState().maps[0]; }

  ShadowGL sgl;
  LinesLog log;
  GKLight sun{0};
  ShadowVariables m_saved;
};

TEST_F(ShadowMapsTest, DefaultsMakeOneAtlasOfFourQuarters) {
  MakeShadows();
  supervisor->InitShadowMaps();
  EXPECT_EQ(log.lines, std::vector<std::string>{"Creating 2048x2048 shadowmap.\n"});
  ASSERT_NE(Atlas(), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(Atlas()->flags), 0xf0000012u);
  EXPECT_EQ(Atlas()->width, 2048);
  ASSERT_NE(supervisor->ShadowState().blurTarget, nullptr);
  EXPECT_EQ(supervisor->m_shadowMapSlots, supervisor->ShadowState().maps);
  EXPECT_EQ(supervisor->ShadowState().material->flags, 0u);
  EXPECT_EQ(supervisor->ShadowState().blurMaterial->flags, 12u);

  g_shadow_variables.freezeFrustums = 1;
  sgl.viewports.clear();
  EXPECT_FALSE(supervisor->RenderShadowMaps());  // single-threaded: drawn at once
  EXPECT_EQ(sgl.viewports, (std::vector<std::vector<float>>{
                               {0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f},
                               {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}}));
  // Cascade 1's slice (box 2) runs from 100 to 500 along the view (within
  // what single precision keeps of the inverted projection).
  const Supervisor::CameraView& view = supervisor->m_views[0];
  auto depth = [&](const Float3& p) { return Dot(p - view.eye, view.forward); };
  EXPECT_NEAR(depth(supervisor->m_cascadeBoxes[2][0]), 100.0f, 3.0f);
  EXPECT_NEAR(depth(supervisor->m_cascadeBoxes[2][4]), 500.0f, 5.0f);
  EXPECT_NEAR(depth(supervisor->m_cascadeBoxes[3][4]), supervisor->FarDistance(), 100.0f);
  EXPECT_EQ(sgl.CallsNamed("SetOption").front(), "SetOption(25, 4)");
  EXPECT_EQ(sgl.CallsNamed("SetOption").back(), "SetOption(25, 0)");
}

TEST_F(ShadowMapsTest, SettingsShapeTheCascades) {
  MakeShadows();
  supervisor->InitShadowMaps();

  // One cascade over the whole atlas.
  g_shadow_variables.cascadeDistance[1] = 0;
  sgl.viewports.clear();
  supervisor->RenderShadowMaps();
  EXPECT_EQ(sgl.viewports, (std::vector<std::vector<float>>{{0, 0, 1, 1}, {0, 0, 1, 1}}));
  EXPECT_EQ(sgl.projections.size(), 1u);

  // A distance below the one before it is raised to it, and the radii go.
  g_shadow_variables.cascadeDistance[0] = 100;
  g_shadow_variables.cascadeDistance[1] = 50;
  supervisor->ShadowState().radii[2] = 7;
  supervisor->OrderShadowDistances();
  EXPECT_EQ(g_shadow_variables.cascadeDistance[1], 100.0f);
  EXPECT_EQ(supervisor->ShadowState().radii[2], 0.0f);

  // Fog on: no pass and no map for the effects.
  supervisor->m_fogEnabled = 1;
  sgl.ClearCalls();
  EXPECT_FALSE(supervisor->RenderShadowMaps());
  EXPECT_EQ(supervisor->m_shadowMapSlots, nullptr);
  EXPECT_EQ(sgl.Count("SetRenderTarget"), 0u);
}

// The ordering a change of a cascade distance runs keeps the distances
// ascending but leaves a zero where it is: a zero ends the cascades, so a
// zero second distance stays the one cascade over the whole atlas.
TEST_F(ShadowMapsTest, OrderingKeepsAZeroDistanceWhereTheCascadesEnd) {
  MakeShadows();
  supervisor->InitShadowMaps();
  using Viewport = std::vector<float>;
  const Viewport whole{0, 0, 1, 1};
  const Viewport quarter[4] = {
      {0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
  const struct {
    std::array<float, 4> set, ordered;
    std::vector<Viewport> viewports;  // the cascades' and the closing whole one
  } cases[] = {
      {{100, 0, 3000, 20000}, {100, 0, 3000, 20000}, {whole, whole}},
      {{100, 500, 0, 20000}, {100, 500, 0, 20000}, {quarter[0], quarter[1], whole}},
      {{100, 500, 3000, 0}, {100, 500, 3000, 0}, {quarter[0], quarter[1], quarter[2], whole}},
      {{100, 0, 50, 20000}, {100, 0, 50, 20000}, {whole, whole}},
      {{100, 50, 3000, 20000}, {100, 100, 3000, 20000}, {quarter[0], quarter[1], quarter[2], quarter[3], whole}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.set[0] << " " << c.set[1] << " " << c.set[2] << " " << c.set[3]);
    std::copy(c.set.begin(), c.set.end(), g_shadow_variables.cascadeDistance);
    supervisor->OrderShadowDistances();
    EXPECT_TRUE(std::equal(c.ordered.begin(), c.ordered.end(), g_shadow_variables.cascadeDistance));
    sgl.viewports.clear();
    sgl.projections.clear();
    supervisor->RenderShadowMaps();
    EXPECT_EQ(sgl.viewports, c.viewports);
    EXPECT_EQ(sgl.projections.size(), c.viewports.size() - 1);
  }
}

int g_cockpit_asked = 0;
GKMeshObject* CountedNoCockpit() {
  ++g_cockpit_asked;
  return nullptr;
}

TEST_F(ShadowMapsTest, CockpitIsAskedForOnlyWithASingleCascade) {
  MakeShadows();
  supervisor->InitShadowMaps();
  supervisor->ShadowState().cockpitHook = &CountedNoCockpit;
  struct Case {
    float distance1;
    int asked;
  };
  for (const Case& c : {Case{500, 0}, Case{0, 1}}) {
    SCOPED_TRACE(c.distance1);
    g_cockpit_asked = 0;
    g_shadow_variables.cascadeDistance[1] = c.distance1;
    supervisor->RenderShadowMaps();
    EXPECT_EQ(g_cockpit_asked, c.asked);
    EXPECT_EQ(supervisor->ShadowState().cockpit, nullptr);
  }
}

// The recorder's line for creating a target of the size and flags.
std::string CreateLine(int size, uint32_t flags) {
  return "CreateTexture(image " + std::to_string(size) + "x" + std::to_string(size) + " format 5, " +
         std::to_string(static_cast<int32_t>(flags)) + ")";
}

void RefuseSize(ShadowGL& gl, int size) {
  gl.Answer(CreateLine(size, 0xf0000012u), static_cast<void*>(nullptr));
  gl.Answer(CreateLine(size, 0xec000012u), static_cast<void*>(nullptr));
}

TEST_F(ShadowMapsTest, RefusedSizesFallBackThenDisableShadows) {
  MakeShadows();
  // The first creation fails: the other filter mode is taken.
  sgl.Answer(CreateLine(2048, 0xf0000012u), static_cast<void*>(nullptr));
  supervisor->InitShadowMaps();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Creating 2048x2048 shadowmap.\n",
                                                 "Failed to create MSAA 2048x2048 shadowmap.\n"}));
  ASSERT_NE(Atlas(), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(Atlas()->flags), 0xec000012u);
  EXPECT_EQ(supervisor->ShadowState().blurTarget, nullptr);  // refused too: no blur target

  // A size that cannot be made falls back to the old one once.
  sgl.ClearAnswers();
  supervisor->InitShadowMaps();
  RefuseSize(sgl, 8192);
  log.lines.clear();
  g_shadow_variables.shadowMapSize = 4096;
  supervisor->SetShadowMapSize();
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Creating 8192x8192 shadowmap.\n", "Failed to create MSAA 8192x8192 shadowmap.\n",
                                      "Failed to set shadow texture size to 4096. Setting it back to 1024.\n",
                                      "Creating 2048x2048 shadowmap.\n"}));
  ASSERT_NE(Atlas(), nullptr);
  EXPECT_EQ(Atlas()->width, 2048);
  EXPECT_EQ(g_shadow_variables.shadowMapSize, 1024u);
  EXPECT_EQ(supervisor->m_shadowMapSlots, supervisor->ShadowState().maps);

  // When the old size fails as well, shadows go off.
  RefuseSize(sgl, 2048);
  log.lines.clear();
  g_shadow_variables.shadowMapSize = 4096;
  supervisor->SetShadowMapSize();
  ASSERT_EQ(log.lines.size(), 6u);
  EXPECT_EQ(log.lines[2], "Failed to set shadow texture size to 4096. Setting it back to 1024.\n");
  EXPECT_EQ(log.lines[5], "Failed to set shadow texture size to 1024. Disabling shadows.\n");
  EXPECT_EQ(Atlas(), nullptr);
  EXPECT_EQ(supervisor->m_shadowMapSlots, nullptr);
  EXPECT_FALSE(supervisor->RenderShadowMaps());
}

TEST_F(ShadowMapsTest, CascadeRadiiSnapsAndDepthForms) {
  MakeShadows();
  supervisor->InitShadowMaps();
  // A light view with an awkward translation, so the snap has work to do.
  Matrix4 lightView = Matrix4::Identity();
  lightView.m[0][3] = 12.3456f;
  lightView.m[1][3] = -7.891f;
  lightView.m[2][3] = 250.0f;
  sgl.Answer("GetViewMatrix", std::vector<float>(&lightView.m[0][0], &lightView.m[0][0] + 16));
  supervisor->RenderShadowMaps();
  ShadowMapState& state = supervisor->ShadowState();
  ASSERT_EQ(sgl.projections.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const float r = state.radii[k];
    EXPECT_GT(r, 0.0f);
    EXPECT_EQ(r * 16.0f, std::floor(r * 16.0f));  // a multiple of 1/16
    EXPECT_FLOAT_EQ(supervisor->m_cascadeTexelScale[k].x, 1.0f / r);
    Matrix4 p;
    Matrix4Multiply(sgl.projections[k], lightView, p);
    for (int row = 0; row < 2; ++row) {
      const double texels = p.m[row][3] * 1024.0 / 2.0;
      EXPECT_NEAR(texels, std::round(texels), 1e-3) << "row " << row;
    }
  }
  // The cached radius is used as it is.
  state.radii[1] = 3.0f;
  Matrix4 matrix;
  Float3 scale, offset;
  Matrix4 view = Matrix4::Identity();
  ComputeCascade(supervisor.get(), &sgl, &sun, 1, view, g_shadow_variables.cascadeDistance, state.radii, &matrix,
                 &scale, &offset);
  EXPECT_FLOAT_EQ(scale.x, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(offset.z, 250.0f / 40000.0f);

  // Option 21 at 0 takes depth from [-1, 1] to [0, 1]; option 20 at 0
  // negates the offset's depth.
  Options(0, 0);
  sgl.Answer("GetViewMatrix", std::vector<float>(&lightView.m[0][0], &lightView.m[0][0] + 16));
  Matrix4 half;
  Float3 halfOffset;
  ComputeCascade(supervisor.get(), &sgl, &sun, 1, view, g_shadow_variables.cascadeDistance, state.radii, &half,
                 &scale, &halfOffset);
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(half.m[2][c], matrix.m[2][c] * 0.5f + (c == 3 ? 0.5f : 0.0f)) << c;
    EXPECT_FLOAT_EQ(half.m[0][c], matrix.m[0][c]) << c;
  }
  EXPECT_FLOAT_EQ(halfOffset.z, -offset.z);

  // Option 17 flips the projection's y.
  sgl.projections.clear();
  RenderCascade(supervisor.get(), &sgl, &sun, 1, {0, 0, 0}, {0, 0, 1}, g_shadow_variables.cascadeDistance,
                state.radii);
  sgl.Answer("GetOption(17)", int64_t{1});
  RenderCascade(supervisor.get(), &sgl, &sun, 1, {0, 0, 0}, {0, 0, 1}, g_shadow_variables.cascadeDistance,
                state.radii);
  ASSERT_EQ(sgl.projections.size(), 2u);
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(sgl.projections[1].m[1][c], -sgl.projections[0].m[1][c]) << c;
    EXPECT_FLOAT_EQ(sgl.projections[1].m[0][c], sgl.projections[0].m[0][c]) << c;
  }
}

TEST_F(ShadowMapsTest, BlurRunsTwoTransposedPassesPerMap) {
  MakeShadows();
  supervisor->InitShadowMaps();
  g_shadow_variables.blurShadow = 2;
  sgl.ClearCalls();
  supervisor->RenderShadowMaps();
  const std::vector<std::string> draws = sgl.CallsNamed("DrawPrimitive");
  ASSERT_EQ(draws.size(), 4u);  // two blurs of the one map, two passes each
  // The second pass of each blur samples transposed.
  EXPECT_NE(draws[0], draws[1]);
  EXPECT_EQ(draws[0], draws[2]);
  EXPECT_EQ(draws[1], draws[3]);
  EXPECT_EQ(supervisor->ShadowState().blurMaterial->textures[0], nullptr);
  EXPECT_EQ(sgl.CallsNamed("SetBlendFlags"), std::vector<std::string>(2, "SetBlendFlags(12)"));
}

// --- The worker threads.

// Aborts the test binary when the scope is not left within the bound that
// tells a hang.
class Watchdog {
 public:
  Watchdog() : m_thread([this] {
      std::unique_lock<std::mutex> hold(m_mutex);
      if (!m_done.wait_for(hold, std::chrono::milliseconds(kestest::kHangBoundMs), [this] { return m_finished; })) {
        std::fprintf(stderr, "watchdog: the shadow workers hung\n");
        std::abort();
      }
    }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

// The names of this process's threads and their allowed processors.
std::vector<std::pair<std::string, std::string>> Threads() {
  std::vector<std::pair<std::string, std::string>> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return threads;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(base + "/comm");
    std::string name, line, cpus;
    std::getline(comm, name);
    std::ifstream status(base + "/status");
    while (std::getline(status, line))
      if (line.rfind("Cpus_allowed_list:", 0) == 0) cpus = line.substr(line.find_first_not_of(" \t", 18));
    threads.emplace_back(name, cpus);
  }
  closedir(tasks);
  return threads;
}

size_t ShadowThreadCount() {
  size_t n = 0;
  for (const auto& [name, cpus] : Threads()) n += name.rfind("Shadow Thread", 0) == 0;
  return n;
}

// Labelled "threads": also run under ThreadSanitizer.
class ShadowWorkerThreads : public ShadowMapsTest {};

TEST_F(ShadowWorkerThreads, RecordTheCascadesInPlaceAndEndWithTheSupervisor) {
  Watchdog watchdog;
  CountProcessors();
  const int core = g_next_core;
  MakeShadows();
  supervisor->CreateProxies();
  GKGL_Proxy* main = supervisor->MainProxy();
  ASSERT_NE(main, nullptr);
  supervisor->OnDeviceRecreated();  // takes the main proxy's lock, makes the atlas
  ASSERT_NE(Atlas(), nullptr);

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    sgl.ClearCalls();
    sgl.viewports.clear();
    main->SetClearStencil(1);
    EXPECT_TRUE(supervisor->RenderShadowMaps());
    main->SetClearStencil(2);  // the scene passes would follow here
    supervisor->WaitForWorkers();
    EXPECT_FALSE(supervisor->Workers()->first.doneEvent.IsSet());
    main->Flush();
    ASSERT_EQ(main->TryReplayCommands(), 1);
    // Cascades 1-3 from the shadow proxies, then cascade 0 from the
    // secondary, all between what the game thread recorded around them.
    EXPECT_EQ(sgl.viewports, (std::vector<std::vector<float>>{{0.5f, 0, 0.5f, 0.5f},
                                                              {0, 0.5f, 0.5f, 0.5f},
                                                              {0.5f, 0.5f, 0.5f, 0.5f},
                                                              {0, 0, 0.5f, 0.5f},
                                                              {0, 0, 1, 1}}));
    const std::vector<std::string> calls = sgl.Calls();
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("SetClearStencil(1)"), at("SetOption(25, 4)"));
    EXPECT_LT(at("SetOption(25, 0)"), at("SetClearStencil(2)"));
    EXPECT_LT(at("SetClearStencil(2)"), static_cast<std::ptrdiff_t>(calls.size()));
    EXPECT_EQ(sgl.projections.size(), 4u * (frame + 1));
  }

  std::vector<std::string> names;
  std::string pinned;
  for (const auto& [name, cpus] : Threads()) {
    if (name.rfind("Shadow Thread", 0) == 0) names.push_back(name);
    if (name == "Shadow Thread") pinned = cpus;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Shadow Thread", "Shadow Thread 0", "Shadow Thread 1", "Shadow Thread 2"}));
  if (g_process_affinity_mask != 0) {
    EXPECT_EQ(pinned, std::to_string(core));
  }

  // A single cascade hands nothing on and waits for nothing.
  g_shadow_variables.cascadeDistance[1] = 0;
  sgl.viewports.clear();
  EXPECT_TRUE(supervisor->RenderShadowMaps());
  supervisor->WaitForWorkers();
  main->Flush();
  ASSERT_EQ(main->TryReplayCommands(), 1);
  EXPECT_EQ(sgl.viewports, (std::vector<std::vector<float>>{{0, 0, 1, 1}, {0, 0, 1, 1}}));

  main->LeaveRecordLock();
  supervisor.reset();
  EXPECT_EQ(ShadowThreadCount(), 0u);
}

}  // namespace
}  // namespace supervisortest
