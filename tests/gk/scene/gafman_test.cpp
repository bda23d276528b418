#include "gk/scene/gafman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/progressticker.h"
#include "gk/vfs.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/support/namedlocale.h"
#include "tools/gafgl2writer.h"

namespace {

using meshtest::MeshTest;
using meshtest::Triangles;

// A loading screen that keeps its ticks and answers from a list (1 after it).
class Ticker : public ProgressTickerBase {
 public:
  explicit Ticker(std::vector<int> answers) : m_answers(std::move(answers)) { g_current_ticker = this; }
  ~Ticker() override { g_current_ticker = nullptr; }
  int Tick(const char* file, int line) override {
    ticks.push_back(std::string(file) + ":" + std::to_string(line));
    if (m_answers.empty()) return 1;
    const int answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
  }
  std::vector<std::string> ticks;

 private:
  std::vector<int> m_answers;
};

// Keeps the logged lines while it is the current log.
class CapturedLog : public GameLog {
 public:
  CapturedLog() : m_previous(g_game_log) { g_game_log = this; }
  ~CapturedLog() override { g_game_log = m_previous; }
  void Write(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;

 private:
  GameLog* m_previous;
};

GKMesh* MeshWithPart() {
  auto* mesh = new GKMesh;
  mesh->AddPart(Triangles(3, {0, 1, 2}), nullptr, nullptr, nullptr, nullptr);
  return mesh;
}

TEST_F(MeshTest, RegistryLooksUpWithoutCaseAndKeepsTheFirstOfADuplicate) {
  auto* first = new GKMesh;
  auto* second = new GKMesh;
  ASSERT_TRUE(RegisterMesh(first, "Hull"));
  {
    CapturedLog log;
    EXPECT_FALSE(RegisterMesh(second, "HULL"));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Warning: Loading duplicate mesh 'HULL'. This will leak memory.\n"});
  }
  GKMesh* found = GetMesh("gaf/other.dfs", "hULL");
  EXPECT_EQ(found, first);
  EXPECT_EQ(first->References(), 2);
  found->Release();
  EXPECT_EQ(GetMesh(nullptr, "deck"), nullptr);
  second->Release();

  // Unregistered, the name takes another mesh; the owner's reference stays.
  first->AddRef();
  EXPECT_TRUE(UnregisterMesh("hull"));
  EXPECT_FALSE(UnregisterMesh("hull"));
  EXPECT_EQ(GetMesh(nullptr, "hull"), nullptr);
  auto* third = new GKMesh;
  EXPECT_TRUE(RegisterMesh(third, "hull"));
  EXPECT_EQ(first->References(), 2);
  first->Release();
  first->Release();

  FreeAllMeshes();
  EXPECT_EQ(RegisteredMeshCount(), 0u);
  EXPECT_EQ(GetMesh(nullptr, "hull"), nullptr);
}

// A file read again for a name it lacks makes its meshes again: the
// readers' callback keeps the registered ones and drops the copies, which
// leaks nothing and so warns of nothing, however often the file is read.
TEST_F(MeshTest, TheReadersDropCopiesOfRegisteredMeshesSilently) {
  auto* first = new GKMesh;
  RegisterOrReleaseMesh(first, "Hull");
  auto* copy = new GKMesh;
  copy->AddRef();  // watched
  CapturedLog log;
  RegisterOrReleaseMesh(copy, "HULL");
  EXPECT_EQ(copy->References(), 1);  // only the watcher's
  copy->Release();
  GKMesh* found = FindRegisteredMesh("hull");
  EXPECT_EQ(found, first);
  found->Release();

  gafgl2::GafGl2Writer w;
  for (const char* name : {"deck", "mast"})
    w.Begin("GOBJ").FixedName(name).Triangles("PRI2", "", gafgl2::OneTriangle(), {0, 1, 2}).End();
  const std::string bytes = w.Finish();
  VfsAddMemoryFile("gaf/deck.dfs", bytes.data(), bytes.size());
  testing::internal::CaptureStdout();
  for (int read = 0; read < 3; ++read) EXPECT_EQ(GetMesh("gaf/deck.dfs", "sail"), nullptr);
  testing::internal::GetCapturedStdout();
  VfsRemoveFile("gaf/deck.dfs");
  EXPECT_EQ(RegisteredMeshCount(), 3u);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("duplicate"), std::string::npos) << line;
}

TEST_F(MeshTest, CreateAllMeshBuffersStopsWhenTheLoadingScreenSays) {
  for (const char* name : {"c", "A", "b"}) RegisterMesh(MeshWithPart(), name);
  {
    Ticker ticker({1, 0});
    CreateAllMeshBuffers();
    EXPECT_EQ(ticker.ticks, (std::vector<std::string>{"gafman:312", "gafman:312"}));
  }
  // Only "A", first in name order, was built.
  EXPECT_EQ(m_gl.Count("CreateVB"), 1u);
  GKMesh* a = GetMesh(nullptr, "a");
  EXPECT_NE(a->m_opaqueparts[0].vb, nullptr);
  {
    Ticker ticker({0, 0, 0});
    FreeAllMeshBuffers();
    EXPECT_EQ(ticker.ticks.size(), 3u);
  }
  EXPECT_EQ(a->m_opaqueparts[0].vb, nullptr);
  EXPECT_EQ(m_gl.Count("FreeVB"), 1u);
  a->Release();
  CreateAllMeshBuffers();  // no loading screen: every mesh
  EXPECT_EQ(m_gl.Count("CreateVB"), 4u);
}

// Under a locale whose case table keeps "I" and "i" apart too.
TEST_F(MeshTest, RegisteredNamesAreFoundInAnyCaseOfTheirIWhateverTheLocale) {
  kestest::ProcessLocale restore;
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  auto* mesh = new GKMesh;
  ASSERT_TRUE(RegisterMesh(mesh, "Hull_I"));
  for (const char* name : {"Hull_I", "HULL_I", "hull_i", "Hull_i", "hULL_i"}) {
    GKMesh* found = FindRegisteredMesh(name);
    EXPECT_EQ(found, mesh) << name;
    if (found) found->Release();
  }
  auto* other = new GKMesh;
  {
    CapturedLog log;
    EXPECT_FALSE(RegisterMesh(other, "HULL_i"));
  }
  other->Release();
  EXPECT_EQ(RegisteredMeshCount(), 1u);
  FreeAllMeshes();
}

}  // namespace
