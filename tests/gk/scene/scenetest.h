#pragma once
// Shared fixtures of the scene tests: a published supervisor, a stepped game
// clock and a captured assertion hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gk/gameclock.h"
#include "gk/gkassert.h"
#include "gk/scene/gk3dobject.h"
#include "gk/supervisor/supervisor.h"

namespace scenetest {

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    g_supervisor = &m_supervisor;
    g_game_clock = &m_clock;
    m_clock.time = 1000;
    m_previousHook =
        SetAssertHook([this](const char*, unsigned, const char* expression) { m_reports.push_back(expression); });
  }
  ~SceneTest() override {
    SetAssertHook(m_previousHook);
    g_game_clock = nullptr;
    g_supervisor = nullptr;
  }

  Supervisor m_supervisor;
  GameClock m_clock;
  std::vector<std::string> m_reports;
  GKAssertHook m_previousHook;
};

// A plain scene node that logs its calls into a shared trace and can run an
// action from inside Move or Update.
class TracedObject : public GK3DObject {
 public:
  TracedObject(std::string name, std::vector<std::string>* trace) : m_tag(std::move(name)), m_trace(trace) {}
  ~TracedObject() override {
    if (m_enableupdates) DisableUpdates();
  }
  GKObject* Clone() override { return new TracedObject(*this); }
  void Move(float dt) override {
    m_trace->push_back("move " + m_tag);
    if (m_onMove) m_onMove();
    GK3DObject::Move(dt);
  }
  void Update(float dt) override {
    m_trace->push_back("update " + m_tag);
    if (m_onUpdate) m_onUpdate();
    GK3DObject::Update(dt);
  }
  void Draw(GKGL*) override { m_trace->push_back("draw " + m_tag); }

  std::string m_tag;
  std::vector<std::string>* m_trace;
  std::function<void()> m_onMove;
  std::function<void()> m_onUpdate;
};

}  // namespace scenetest
