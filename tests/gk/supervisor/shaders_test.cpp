// Shader programs by name: registration from the effects database, the
// shader files' names, loading, recompiling after a reset, and lookups.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/shaderregistry.h"
#include "include/gkeffect.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace supervisortest {
namespace {

// A fragment-side creator of the tests' own.
GKEffect* CreateTestFragment() { return new GKVPEffect(0); }

// Gives each test an effects database of its own by pointing g_fxinfo at m_info. The helpers fill
// that database, script the recording driver's answers and turn the program registry into strings
// that can be compared.
class ShadersTest : public CacheTest {
 protected:
  // The old pointer is saved in the initializer list, before the body overwrites the global.
  ShadersTest() : m_previousInfo(g_fxinfo) { g_fxinfo = &m_info; }
  ~ShadersTest() override {
    // The supervisor goes first, while g_fxinfo still points at m_info. Left to the base class, it
    // would outlive m_info, because a derived class's members are destroyed before its base.
    supervisor.reset();
    g_fxinfo = m_previousInfo;
    // Reading a shader file overwrites this global with the driver's option 22, so it is put back
    // for the tests that follow.
    g_max_shader_lights = 10;
  }

  // Each row holds a shader name, a vertex factory name and a fragment factory name. Call it
  // before Make(), which is when the list is read and its errors are printed.
  void ShaderList(const std::vector<std::vector<std::string>>& rows) {
    FXInfoList* list = m_info.AddList("ShaderList");
    for (const auto& row : rows) list->AppendRow(row);
  }
  // The driver's options 22, 23 and 24.
  void Options(int lights, int shadows, int occlusion) {
    gl.Answer("GetOption(22)", int64_t{lights});
    gl.Answer("GetOption(23)", int64_t{shadows});
    gl.Answer("GetOption(24)", int64_t{occlusion});
  }
  // A shader with both creators.
  void Register(const char* name) {
    supervisor->RegisterShaderFactory(name, &CreateGenericVPEffect, kVertexProgram);
    supervisor->RegisterShaderFactory(name, &CreateTestFragment, kFragmentProgram);
  }
  // Each program becomes "kind:name" in the registry's own order, by kind and then by name, so
  // shaders a and b give 0:a, 0:b, 1:a, 1:b. Pairs have kind 2 and come last.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& [key, program] : supervisor->ShaderPrograms())
      keys.push_back(std::to_string(key.first) + ":" + key.second);
    return keys;
  }
  std::string Read(const char* name) {
    // Starts at -1 so that the check for 0 proves a failed read sets the length itself.
    int32_t length = -1;
    std::unique_ptr<char[]> data = supervisor->ReadShaderFile(name, &length);
    if (!data) {
      EXPECT_EQ(length, 0);
      return "(none)";
    }
    // Building a string from the bare pointer stops at the first zero byte, so equal sizes show
    // that the buffer is terminated and that the length leaves the terminator out. This holds only
    // for files without zero bytes.
    EXPECT_EQ(static_cast<size_t>(length), std::string(data.get()).size());
    return data.get();
  }

  FXInfo m_info;
  FXInfo* m_previousInfo;
};

TEST_F(ShadersTest, TheShaderListRegistersEachNameAndItsZeroLightsVariant) {
  // The first row has only a good vertex factory and the second only a good fragment factory,
  // spelled in lower case to show that factory names ignore case. The third lacks both columns,
  // which are read as empty names.
  ShaderList({{"shaders/glow.cg", "GenericVPClassFactory", "NoSuchFactory"},
              {"b", "Bogus", "genericv2pclassfactory"},
              {"short"}});
  testing::internal::CaptureStdout();
  Make();
  const std::string printed = testing::internal::GetCapturedStdout();
  // One unbroken string pins the order, row by row with vertex before fragment, and shows that the
  // zero-lights variants add no messages of their own.
  EXPECT_NE(printed.find("Error registering shader 'shaders/glow.cg' fragment factory 'NoSuchFactory'\n"
                         "Error registering shader 'b' vertex factory 'Bogus'\n"
                         "Error registering shader 'short' vertex factory ''\n"
                         "Error registering shader 'short' fragment factory ''\n"),
            std::string::npos)
      << printed;

  const ShaderFactoryMap& table = supervisor->ShaderFactories();
  // Two names with two variants each make four entries. "short" found neither creator and gets no
  // entry.
  ASSERT_EQ(table.size(), 4u);
  for (const char* name : {"shaders/glow.cg", "SHADERS/GLOW.CG.0LIGHTS"}) {
    ASSERT_EQ(table.count(name), 1u) << name;  // the table is not exact about case
    EXPECT_EQ(table.at(name).vertex, &CreateGenericVPEffect);
    EXPECT_EQ(table.at(name).fragment, nullptr);
  }
  for (const char* name : {"b", "b.0lights"}) {
    EXPECT_EQ(table.at(name).vertex, nullptr);
    EXPECT_EQ(table.at(name).fragment, &CreateGenericV2PEffect);
  }
}

TEST_F(ShadersTest, ASecondRegistrationReplacesOnlyThatKindsCreator) {
  Make();
  supervisor->RegisterShaderFactory("s", &CreateGenericVPEffect, kVertexProgram);
  supervisor->RegisterShaderFactory("s", &CreateTestFragment, kFragmentProgram);
  // The capital S reaches the entry made for "s", so the table ends with two entries, and the
  // fragment creator set before must survive.
  supervisor->RegisterShaderFactory("S", &CreateGenericV2PEffect, kVertexProgram);
  // Kind 2 is neither vertex nor fragment: the name gets an entry, but both of its creators stay
  // null.
  supervisor->RegisterShaderFactory("t", &CreateGenericVPEffect, 2);
  const ShaderFactoryMap& table = supervisor->ShaderFactories();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at("s").vertex, &CreateGenericV2PEffect);
  EXPECT_EQ(table.at("s").fragment, &CreateTestFragment);
  EXPECT_EQ(table.at("t").vertex, nullptr);
  EXPECT_EQ(table.at("t").fragment, nullptr);
}

TEST_F(ShadersTest, ShaderFilesAreSoughtByOptionsThenExtensionThenBareName) {
  struct Case {
    const char* config;
    std::vector<const char*> files;
    const char* read;
  };
  // With options 10, 1 and 0 the first name tried ends in .hlsl11.10.1.0. The second case shows
  // that a file ending in .n is passed over by default, the last that doinstancing=0 makes it the
  // one wanted.
  const Case cases[] = {
      {"",
       {"shaders/glow.cg.hlsl11.10.1.0", "shaders/glow.cg.hlsl11", "shaders/glow.cg"},
       "shaders/glow.cg.hlsl11.10.1.0"},
      {"", {"shaders/glow.cg.hlsl11.10.1.0.n", "shaders/glow.cg.hlsl11", "shaders/glow.cg"}, "shaders/glow.cg.hlsl11"},
      {"", {"shaders/glow.cg"}, "shaders/glow.cg"},
      {"", {}, "(none)"},
      {"[Kessaran]\ndoinstancing=0\n",
       {"shaders/glow.cg.hlsl11.10.1.0", "shaders/glow.cg.hlsl11.10.1.0.n"},
       "shaders/glow.cg.hlsl11.10.1.0.n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // Files left by the case before would otherwise be found ahead of this case's own.
    std::filesystem::remove_all(dir.file("shaders"));
    // Each file contains its own name, so the text that is read tells which file was chosen.
    for (const char* file : c.files) dir.write(file, file);
    supervisor.reset();
    Make(c.config);
    Options(10, 1, 0);
    // A value unlike option 22's answer, so the 10 expected below can only come from the read.
    g_max_shader_lights = 3;
    EXPECT_EQ(Read("shaders/glow.cg"), c.read);
    EXPECT_EQ(g_max_shader_lights, 10);
    EXPECT_EQ(supervisor->ShadowsOption(), 1);
    EXPECT_EQ(supervisor->AmbientOcclusionOption(), 0);
  }
  // Without an extension only the bare name is tried.
  dir.write("shaders/glow.cg", "bare");
  // The last case's two files with the extension are still on disk, so reading "bare" shows that
  // they are not considered.
  gl.Answer("GetShaderExtension", static_cast<void*>(nullptr));
  EXPECT_EQ(Read("shaders/glow.cg"), "bare");
}

TEST_F(ShadersTest, AnOversizedShaderFileCountsAsMissing) {
  Make();
  Options(10, 1, 0);
  dir.write("big.hlsl11.10.1.0", "");
  // One byte over the limit is the smallest size that must be refused. The search then goes on to
  // the next name instead of giving up.
  std::filesystem::resize_file(dir.file("big.hlsl11.10.1.0"), static_cast<uintmax_t>(kMaxShaderFileBytes) + 1);
  dir.write("big.hlsl11", "next");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Read("big"), "next");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("big.hlsl11.10.1.0"), std::string::npos);
}

TEST_F(ShadersTest, ReloadTicksPerShaderAndStopsWhenTheScreenSaysSo) {
  Make();
  Register("a");
  Register("b");
  dir.write("a", "A file");
  dir.write("b", "B file");
  RecordingTicker ticker;
  // The tick comes before a shader is loaded: the 1 lets a load, and the 0 given at b's tick ends
  // the reload with result 0 before b is touched.
  ticker.answers = {1, 0};
  CurrentTicker current(&ticker);
  EXPECT_EQ(ReloadShaders(), 0);
  EXPECT_EQ(ticker.ticks, (std::vector<std::string>{"shaders:178", "shaders:178"}));
  // The driver makes no pair effect unless told to.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"0:a", "1:a"}));
  EXPECT_EQ(gl.Count("CreateExtraEffect"), 1u);
  EXPECT_EQ(ReloadShaders(), 1);  // loads b; a is taken as registered
  EXPECT_EQ(Keys(), (std::vector<std::string>{"0:a", "0:b", "1:a", "1:b"}));
  // One for each shader over both reloads, so the second did not compile a again.
  EXPECT_EQ(gl.Count("CreateVertexEffect"), 2u);
}

TEST_F(ShadersTest, APairIsRegisteredOnlyWhenTheDriverMakesItsEffect) {
  for (bool made : {false, true}) {
    SCOPED_TRACE(made);
    supervisor.reset();
    // The driver outlives the supervisor, so answers from the first round would carry over into
    // the second.
    gl.ClearAnswers();
    Make();
    Register("v");
    dir.write("v", "file");
    // Made directly on the driver to have a known pointer to compare with the pair's effect at the
    // end.
    GKGLEffect* vertexEffect = gl.CreateVertexEffect(nullptr, 0, 0);
    gl.Answer("CreateExtraEffect", made ? static_cast<void*>(vertexEffect) : nullptr);
    EXPECT_EQ(ReloadShaders(), 1);
    GKEffect* vertex = FindShader("v", kVertexProgram);
    GKEffect* fragment = FindShader("v", kFragmentProgram);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    GKEffect* pair = GetShaderPair(vertex, fragment);
    if (!made) {
      EXPECT_EQ(pair, nullptr);
      EXPECT_EQ(Keys(), (std::vector<std::string>{"0:v", "1:v"}));
      continue;
    }
    ASSERT_NE(pair, nullptr);
    // A pair is registered under its two programs' names joined together, here "v" and "v".
    EXPECT_EQ(Keys(), (std::vector<std::string>{"0:v", "1:v", "2:vv"}));
    EXPECT_STREQ(pair->m_name, "vv");
    EXPECT_EQ(pair->m_kind, kPairProgram);
    // One reference belongs to the registry and one to the GetShaderPair call above.
    EXPECT_EQ(pair->m_references, 2);
    EXPECT_EQ(pair->m_driverEffect, vertexEffect);
  }
}

TEST_F(ShadersTest, LookupsCountReferencesAndAreExactAboutCase) {
  Make();
  supervisor->RegisterShaderFactory("shaders/Mesh.cg", &CreateGenericV2PEffect, kVertexProgram);
  supervisor->RegisterShaderFactory("shaders/missing.cg", &CreateGenericVPEffect, kVertexProgram);
  dir.write("shaders/Mesh.cg", "file");
  // The shader without a file does not make the reload fail; it is merely left out.
  ASSERT_EQ(ReloadShaders(), 1);
  GKEffect* program = FindShader("shaders/Mesh.cg", kVertexProgram);
  ASSERT_NE(program, nullptr);
  // The registry holds one reference and each successful lookup adds another, so the next lookup
  // sees 3.
  EXPECT_EQ(program->m_references, 2);
  EXPECT_EQ(program->m_vertexLayout, kVertexFormatTwoTexCoords);
  EXPECT_EQ(program->m_instanceLimit, 1);
  EXPECT_EQ(FindShader("shaders/Mesh.cg", kVertexProgram)->m_references, 3);
  EXPECT_EQ(FindShader("shaders/mesh.cg", kVertexProgram), nullptr);
  EXPECT_EQ(FindShader("shaders/Mesh.cg", kFragmentProgram), nullptr);
  EXPECT_EQ(FindShader(nullptr, kVertexProgram), nullptr);
  EXPECT_EQ(GetShaderPair(program, nullptr), nullptr);
  // No file: no program, and users find none.
  EXPECT_EQ(FindShader("shaders/missing.cg", kVertexProgram), nullptr);
  EXPECT_EQ(Keys(), std::vector<std::string>{"0:shaders/Mesh.cg"});
}

TEST_F(ShadersTest, NothingCompilesWithoutARealDriverOrWhenTheDriverRefuses) {
  Make();
  Register("s");
  dir.write("s", "file");
  gl.Answer("CreateVertexEffect", static_cast<void*>(nullptr));
  EXPECT_EQ(ReloadShaders(), 1);
  // A refused vertex program does not hold back the fragment program of the same shader.
  EXPECT_EQ(Keys(), std::vector<std::string>{"1:s"});
  EXPECT_EQ(supervisor->CreateShaderProgram("unknown", kVertexProgram, "x", 1), nullptr);
  EXPECT_EQ(supervisor->CreateShaderProgram("s", 2, "x", 1), nullptr);

  supervisor->SetGraphicsDriver(nullptr);
  // The same name and kind compiled under the driver in the reload above, so only the missing
  // driver can make this null.
  EXPECT_EQ(supervisor->CreateShaderProgram("s", kFragmentProgram, "x", 1), nullptr);
}

TEST_F(ShadersTest, RecompilingGivesEveryProgramANewEffectInRegistryOrder) {
  Make();
  Register("a");
  Register("b");
  dir.write("a", "A file");
  dir.write("b", "B file");
  GKGLEffect* pairEffect = gl.CreatePixelEffect(nullptr, 0);
  gl.Answer("CreateExtraEffect", static_cast<void*>(pairEffect));
  ASSERT_EQ(ReloadShaders(), 1);
  ASSERT_EQ(Keys(), (std::vector<std::string>{"0:a", "0:b", "1:a", "1:b", "2:aa", "2:bb"}));
  std::vector<GKGLEffect*> before;
  // Kept in registry order, so before[2] is the old effect of "1:a".
  for (const auto& [key, program] : supervisor->ShaderPrograms()) before.push_back(program->m_driverEffect);

  gl.ClearCalls();
  // b's vertex program fails to compile again.
  gl.Answer("CreateVertexEffect", static_cast<void*>(nullptr));
  gl.Answer("CreateVertexEffect", static_cast<void*>(nullptr));
  RecordingTicker ticker;
  {
    CurrentTicker current(&ticker);
    supervisor->RecompileShaders();
  }
  std::vector<std::string> compiles;
  for (const std::string& line : gl.Calls())
    if (line.find("Create") == 0) compiles.push_back(line.substr(0, line.find('(')));
  // Every program once, in registry order (both vertex programs refused);
  // the reload then takes the registered programs as they are, so the two
  // that failed stay registered without an effect.
  EXPECT_EQ(compiles, (std::vector<std::string>{"CreateVertexEffect", "CreateVertexEffect", "CreatePixelEffect",
                                                "CreatePixelEffect", "CreateExtraEffect", "CreateExtraEffect"}));
  // One tick for each of the six programs as it is recompiled, then one for each of the two
  // shaders in the reload that follows.
  EXPECT_EQ(ticker.ticks, (std::vector<std::string>{"shaders:79", "shaders:79", "shaders:79", "shaders:79",
                                                    "shaders:79", "shaders:79", "shaders:178", "shaders:178"}));
  ASSERT_EQ(Keys(), (std::vector<std::string>{"0:a", "0:b", "1:a", "1:b", "2:aa", "2:bb"}));
  auto& programs = supervisor->ShaderPrograms();
  EXPECT_EQ(programs.at({0, "a"})->m_driverEffect, nullptr);
  EXPECT_EQ(programs.at({0, "b"})->m_driverEffect, nullptr);
  EXPECT_NE(programs.at({1, "a"})->m_driverEffect, nullptr);
  EXPECT_NE(programs.at({1, "a"})->m_driverEffect, before[2]);

  // A stop of the loading screen ends it at once.
  RecordingTicker stopping;
  stopping.answers = {0};
  gl.ClearCalls();
  {
    CurrentTicker current(&stopping);
    supervisor->RecompileShaders();
  }
  EXPECT_EQ(stopping.ticks, std::vector<std::string>{"shaders:79"});
  EXPECT_EQ(gl.Count("CreatePixelEffect"), 0u);
  // The stop came before anything was compiled, yet the old effect is already gone: effects are
  // dropped before the first tick, and a stopped recompile leaves programs without one.
  EXPECT_EQ(programs.at({1, "a"})->m_driverEffect, nullptr);
}

TEST_F(ShadersTest, AResetsNewEffectsAreWrappedForTheGameThreadOnceItReloads) {
  Make();
  Register("w");
  dir.write("w", "file");
  ASSERT_EQ(ReloadShaders(), 1);
  supervisor->CreateProxies();
  // This one thread plays both parts. Holding the record lock, its ReloadAll() acts as the game
  // thread's and leaves the program with a wrapped effect.
  supervisor->MainProxy()->EnterRecordLock();
  supervisor->ReloadAll();
  GKEffect* program = supervisor->ShaderPrograms().at({kVertexProgram, "w"});
  auto* wrapper = dynamic_cast<GKGLEffect_Proxy*>(program->m_driverEffect);
  ASSERT_NE(wrapper, nullptr);
  // Taken now because the recompile below replaces the program's effect.
  GKGLEffect* old = wrapper->m_real;

  // The first thread recompiles on the real driver; the old wrapper waits
  // for the game thread's reload, which wraps the new effect.
  supervisor->RecompileShaders();
  GKGLEffect* fresh = program->m_driverEffect;
  ASSERT_NE(fresh, nullptr);
  // A failed cast means the program holds the driver's bare effect until the next reload.
  EXPECT_EQ(dynamic_cast<GKGLEffect_Proxy*>(fresh), nullptr);
  EXPECT_NE(fresh, old);
  supervisor->ReloadAll();
  wrapper = dynamic_cast<GKGLEffect_Proxy*>(program->m_driverEffect);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->m_real, fresh);
  // Given back before the fixture destroys the supervisor and its proxies.
  supervisor->MainProxy()->LeaveRecordLock();
}

}  // namespace
}  // namespace supervisortest
