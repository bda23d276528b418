#pragma once
// The effects tests' world: a render core on a recording driver in a fresh
// working folder, an effects database made current, the message table, a
// captured console log, definition files in memory, and shader programs
// registered by hand with driver effects that know a few parameter names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/vfs.h"
#include "include/gkeffect.h"
#include "tests/gk/supervisor/cachefixture.h"
#include "tests/gk/supervisor/fakeeffect.h"
#include "tests/support/capturedlog.h"

namespace fxtest {

// A colour's four components, comparable as a whole.
using Colour = std::vector<float>;
inline Colour Of(const float* c) { return Colour(c, c + 4); }

// A registered program: it logs each parameter binding as
// "<name> bind <material name or unnamed> <instance>".
class LoggingProgram : public GKEffect {
 public:
  LoggingProgram(const std::string& name, int32_t kind, GKGLEffect* effect, int32_t limit,
                 std::vector<std::string>* log)
      : m_log(log) {
    m_name = new char[name.size() + 1];
    std::memcpy(m_name, name.c_str(), name.size() + 1);
    m_kind = kind;
    m_driverEffect = effect;
    m_instanceLimit = limit;
  }
  void BindParameters(GKGL*, SuperMaterial*, int32_t index) override {
    m_log->push_back(std::string(m_name) + " bind " + std::to_string(index));
  }
  void LookupParameters(GKGL*) override {}
  void Release(GKGL*) override {}

 private:
  std::vector<std::string>* m_log;
};

class FXTest : public supervisortest::CacheTest {
 protected:
  FXTest() {
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    Make();
    g_fxinfo = &info;
    log.text.clear();
  }
  ~FXTest() override {
    g_fxinfo = nullptr;
    for (const std::string& name : m_files) VfsRemoveFile(name.c_str());
    // The registry looks at the driver effects as it frees its programs.
    supervisor.reset();
  }

  // Puts the text in a memory file and loads it into the database.
  int Load(const std::string& text, const std::string& name = "test.dat") {
    File(name, text);
    return info.LoadFile(name.c_str());
  }
  void File(const std::string& name, const std::string& text) {
    VfsAddMemoryFile(name.c_str(), text.data(), text.size());
    m_files.push_back(name);
  }

  // A driver effect that knows the given parameter names.
  supervisortest::FakeEffect* Effect(std::vector<std::string> parameters = {}) {
    m_effects.emplace_back(std::move(parameters));
    return &m_effects.back();
  }
  // Registers a program of a kind (kVertexProgram, kFragmentProgram) under
  // a name; a pair of a vertex and a fragment program is registered under
  // both names joined. Null effect: a program that did not compile.
  GKEffect* Program(int32_t kind, const std::string& name, GKGLEffect* effect, int32_t limit = 1) {
    auto* program = new LoggingProgram(name, kind, effect, limit, &binds);
    supervisor->ShaderPrograms()[{kind, name}] = program;
    return program;
  }
  GKEffect* Pair(const std::string& vertex, const std::string& pixel, GKGLEffect* effect, int32_t limit = 1) {
    return Program(kPairProgram, vertex + pixel, effect, limit);
  }

  FXInfo info;
  kestest::CapturedLog log;
  std::vector<std::string> binds;

 private:
  std::deque<supervisortest::FakeEffect> m_effects;
  std::vector<std::string> m_files;
};

}  // namespace fxtest
