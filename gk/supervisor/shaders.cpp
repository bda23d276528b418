// Shader programs: the factory table of shader names, the registry of
// compiled programs, and their files.
#include <cstdio>
#include <cstring>
#include <string>

#include "gk/fx/fxinfo.h"
#include "gk/progressticker.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/gkfulleffect.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/shadowmaps.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"

namespace {

// Builds the shader programs by name and keeps them for the whole program. RegisterShaderList
// fills the factory table, and ReloadShaders reads one file per shader, has CreateShaderProgram
// compile its vertex and fragment halves and joins them into a pair. The results live in
// m_shaderPrograms, which FindShader and GetShaderPair search. After a device reset
// RecompileShaders renews the driver effects inside the same program objects, so pointers handed
// out earlier stay valid until FreeShaders deletes them.
constexpr const char* kShadersTickSource = "shaders";
constexpr int kReloadTickLine = 178;
constexpr int kRecompileTickLine = 79;
// Driver options a shader file's name carries.
constexpr int32_t kOptionShaderLights = 22;
constexpr int32_t kOptionAmbientOcclusion = 24;
constexpr size_t kMaxFileName = 254;

// 0 when the loading screen asked to stop.
int Tick(int line) { return g_current_ticker ? g_current_ticker->Tick(kShadersTickSource, line) : 1; }

// The copy includes the terminating zero and belongs to the program it is given to, which frees it
// on deletion.
char* CopyName(const std::string& name) {
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}

// The names are joined without a separator, vertex first; a shader whose halves are both called
// "metal" has the pair "metalmetal". Registering and looking up must both build the key here or
// pairs would not be found.
std::string PairName(const GKEffect* vertex, const GKEffect* fragment) {
  return std::string(vertex->m_name ? vertex->m_name : "") + (fragment->m_name ? fragment->m_name : "");
}

// The whole file, or null when it cannot be opened or is no size a shader
// file can have.
std::unique_ptr<char[]> ReadWholeFile(const char* name, int32_t* length) {
  VfsFile* file = VfsOpen(name, "rb", nullptr);
  if (!file) return nullptr;
  const int64_t size = VfsSize(file);
  if (size < 0 || size > kMaxShaderFileBytes) {
    std::printf("Shader file '%s' skipped: its size %lld is not that of a shader file.\n", name,
                static_cast<long long>(size));
    std::fflush(stdout);
    VfsClose(file);
    return nullptr;
  }
  // One byte more than the file holds, for the terminator. An empty file therefore gives a valid
  // buffer of length 0, not null.
  std::unique_ptr<char[]> data(new char[static_cast<size_t>(size) + 1]);
  const size_t read = VfsRead(data.get(), static_cast<size_t>(size), file);
  VfsClose(file);
  // Ends the text at the bytes really read, which may be fewer than the size reported.
  data[read] = '\0';
  *length = static_cast<int32_t>(read);
  return data;
}

}  // namespace

void Supervisor::RegisterShaderList() {
  FXInfoList* list = g_fxinfo ? g_fxinfo->FindList("ShaderList") : nullptr;
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    const FXStringList* row = list->GetRow(i);
    // A short entry reads its missing names as empty: no factory has that
    // name, so the error line says which side is missing.
    auto word = [row](int n) { return row->Word(n) ? row->Word(n) : ""; };
    const char* shader = word(0);
    // Each row registers two names with the same creators: "metal" also yields "metal.0lights",
    // which then looks for shader files of its own.
    const std::string variant = std::string(shader) + ".0lights";
    const struct {
      const char* factoryName;
      int32_t kind;
      const char* side;
    } sides[] = {{word(1), kVertexProgram, "vertex"}, {word(2), kFragmentProgram, "fragment"}};
    for (const auto& side : sides) {
      const EffectClassFactory* factory = FindEffectClassFactory(side.factoryName);
      if (!factory) {
        std::printf("Error registering shader '%s' %s factory '%s'\n", shader, side.side, side.factoryName);
        std::fflush(stdout);
        // Only this side is skipped; the other can still be registered, and the shader then simply
        // gets no pair.
        continue;
      }
      RegisterShaderFactory(shader, factory->create, side.kind);
      RegisterShaderFactory(variant.c_str(), factory->create, side.kind);
    }
  }
}

void Supervisor::RegisterShaderFactory(const char* name, ShaderCreator creator, int32_t kind) {
  if (!name) return;
  // An existing entry is kept, so the vertex and fragment calls for one name fill the same
  // factory. A repeated call for one kind replaces its creator.
  auto [entry, added] = m_shaderFactories.try_emplace(name);
  (void)added;
  if (kind == kVertexProgram) entry->second.vertex = creator;
  if (kind == kFragmentProgram) entry->second.fragment = creator;
}

int32_t Supervisor::ReloadShaders() {
  for (const auto& [name, factory] : m_shaderFactories) {
    // Stopping here keeps what is already registered, and a later call skips those programs and
    // carries on.
    if (!Tick(kReloadTickLine)) return 0;
    int32_t length = 0;
    // One file serves both halves: the same text goes to the vertex and the fragment compilation.
    std::unique_ptr<char[]> data = ReadShaderFile(name.c_str(), &length);
    GKEffect* programs[2] = {};
    const ShaderCreator creators[2] = {factory.vertex, factory.fragment};
    // The kinds 0 and 1 double as indexes into both arrays.
    for (int32_t kind = kVertexProgram; kind <= kFragmentProgram; ++kind) {
      if (!creators[kind]) continue;
      auto found = m_shaderPrograms.find({kind, name});
      if (found != m_shaderPrograms.end()) {
        programs[kind] = found->second;
        continue;
      }
      programs[kind] = CreateShaderProgram(name.c_str(), kind, data.get(), length);
      // A program that failed is not registered, so the next reload tries it again.
      if (programs[kind]) m_shaderPrograms[{kind, name}] = programs[kind];
    }
    data.reset();
    // A pair needs both halves, whether they were found in the registry or made just now.
    if (!programs[0] || !programs[1]) continue;
    const std::string pairName = PairName(programs[0], programs[1]);
    if (m_shaderPrograms.count({kPairProgram, pairName})) continue;
    if (GKEffect* pair = CreateShaderPair(programs[0], programs[1])) m_shaderPrograms[{kPairProgram, pairName}] = pair;
  }
  return 1;
}

void Supervisor::RecompileShaders() {
  {
    // The old device's effects are gone; wrappers of them wait for the game
    // thread to let go.
    std::lock_guard<std::mutex> hold(m_retiredMutex);
    for (auto& [key, program] : m_shaderPrograms) {
      if (!program) continue;
      GKGLEffect* effect = program->m_driverEffect;
      // Only an effect that differs from its real one is a wrapper and is queued for deletion; a
      // bare effect is merely forgotten.
      if (effect && RealEffectOf(effect) != effect) m_retiredEffectWrappers.push_back(effect);
      // Every program must lose its effect before the loop below, because CompileShaderProgram
      // leaves alone any program that still has one.
      program->m_driverEffect = nullptr;
    }
  }
  // The map orders by kind first, so vertex (0) and fragment (1) programs are compiled before the
  // pairs (2) that are built from their new effects.
  for (auto& [key, program] : m_shaderPrograms) {
    if (!Tick(kRecompileTickLine)) return;
    int32_t length = 0;
    std::unique_ptr<char[]> data = ReadShaderFile(key.second.c_str(), &length);
    CompileShaderProgram(program, data.get(), length);
  }
  // Gives shaders that have no registered program yet another chance, and joins pairs that were
  // missing.
  if (!m_shaderPrograms.empty()) ReloadShaders();
}

GKEffect* Supervisor::CreateShaderProgram(const char* name, int32_t kind, const char* data, int32_t length) {
  if (!name || (kind != kVertexProgram && kind != kFragmentProgram)) return nullptr;
  auto found = m_shaderFactories.find(name);
  if (found == m_shaderFactories.end()) return nullptr;
  const ShaderCreator creator = kind == kVertexProgram ? found->second.vertex : found->second.fragment;
  if (!creator) return nullptr;
  std::unique_ptr<GKEffect> program(creator());
  if (!program) return nullptr;
  // This first reference is the registry's own; lookups add theirs on top.
  ++program->m_references;
  program->m_name = CopyName(name);
  program->m_driverEffect = nullptr;
  program->m_kind = kind;
  CompileShaderProgram(program.get(), data, length);
  // Without a driver effect the unique_ptr deletes the half-made program, so callers get a
  // compiled program or null. Missing file data ends here too.
  return program->m_driverEffect ? program.release() : nullptr;
}

GKEffect* Supervisor::CreateShaderPair(GKEffect* vertex, GKEffect* fragment) {
  if (!vertex || !fragment) return nullptr;
  auto pair = std::make_unique<GKFullEffect>(vertex, fragment);
  pair->m_name = CopyName(PairName(vertex, fragment));
  ++pair->m_references;
  pair->m_kind = kPairProgram;
  // Without a real driver no effect can be made, and the new pair is discarded by the return
  // below.
  if (m_realDriver) {
    pair->m_driverEffect = m_realDriver->CreateExtraEffect(vertex->m_driverEffect, fragment->m_driverEffect);
    if (pair->m_driverEffect) pair->LookupParameters(m_realDriver);
  }
  return pair->m_driverEffect ? pair.release() : nullptr;
}

void Supervisor::CompileShaderProgram(GKEffect* program, const char* data, int32_t length) {
  // An existing effect is never replaced, which makes a repeated call harmless and obliges callers
  // to clear m_driverEffect first when they want a fresh one.
  if (!program || program->m_driverEffect || !m_realDriver) return;
  switch (program->m_kind) {
    // A pair needs no file data: it is linked from the current effects of its two halves.
    case kPairProgram: {
      auto* pair = dynamic_cast<GKFullEffect*>(program);
      if (!pair || !pair->m_vertex || !pair->m_fragment) return;
      program->m_driverEffect =
          m_realDriver->CreateExtraEffect(pair->m_vertex->m_driverEffect, pair->m_fragment->m_driverEffect);
      break;
    }
    case kVertexProgram:
      if (!data) return;
      program->m_driverEffect = m_realDriver->CreateVertexEffect(data, length, program->m_vertexLayout);
      break;
    case kFragmentProgram:
      if (!data) return;
      program->m_driverEffect = m_realDriver->CreatePixelEffect(data, length);
      break;
    default:
      return;
  }
  program->LookupParameters(m_realDriver);
}

std::unique_ptr<char[]> Supervisor::ReadShaderFile(const char* name, int32_t* length) {
  int32_t ignored = 0;
  if (!length) length = &ignored;
  *length = 0;
  if (!name) return nullptr;
  std::unique_ptr<char[]> data;
  const char* extension = m_realDriver ? m_realDriver->GetShaderExtension() : nullptr;
  if (extension) {
    // Read from the driver on each call, so these values follow a driver change as soon as the
    // next shader is loaded.
    g_max_shader_lights = m_realDriver->GetOption(kOptionShaderLights);
    m_shadowsOption = m_realDriver->GetOption(kOptionShadows);
    m_ambientOcclusionOption = m_realDriver->GetOption(kOptionAmbientOcclusion);
    char fileName[kMaxFileName + 1];
    // For "metal" with extension ".x", 4 lights, shadows 1 and occlusion 0, the names tried are
    // "metal.x.4.1.0" with instancing or "metal.x.4.1.0.n" without, then "metal.x", and finally
    // plain "metal".
    std::snprintf(fileName, sizeof fileName, m_instancing ? "%s%s.%d.%d.%d" : "%s%s.%d.%d.%d.n", name, extension,
                  g_max_shader_lights, m_shadowsOption, m_ambientOcclusionOption);
    data = ReadWholeFile(fileName, length);
    if (!data) {
      std::snprintf(fileName, sizeof fileName, "%s%s", name, extension);
      data = ReadWholeFile(fileName, length);
    }
  }
  // Also the only name tried when there is no driver or it gives no extension.
  if (!data) data = ReadWholeFile(name, length);
  if (!data) *length = 0;
  return data;
}

void Supervisor::FreeRetiredEffectWrappers() {
  std::lock_guard<std::mutex> hold(m_retiredMutex);
  // The cast holds because RecompileShaders queues nothing but wrappers. The lock keeps it from
  // adding to the list during the walk.
  for (GKGLEffect* wrapper : m_retiredEffectWrappers) delete static_cast<GKGLEffect_Proxy*>(wrapper);
  m_retiredEffectWrappers.clear();
}

void Supervisor::FreeShaders() {
  FreeRetiredEffectWrappers();
  for (auto& [key, program] : m_shaderPrograms) {
    if (!program) continue;
    GKGLEffect* effect = program->m_driverEffect;
    // A wrapper is deleted here because the program only points at it; clearing the pointer
    // afterwards means the program is not deleted while still holding it.
    if (effect && RealEffectOf(effect) != effect) delete static_cast<GKGLEffect_Proxy*>(effect);
    program->m_driverEffect = nullptr;
    // The reference count is not consulted, so nobody may use a program obtained from FindShader
    // or GetShaderPair after this.
    delete program;  // and its name
  }
  m_shaderPrograms.clear();
}

int ReloadShaders() { return g_supervisor ? g_supervisor->ReloadShaders() : 1; }

GKEffect* FindShader(const char* name, int32_t kind) {
  if (!name || !g_supervisor) return nullptr;
  ShaderProgramMap& programs = g_supervisor->ShaderPrograms();
  auto found = programs.find({kind, name});
  if (found == programs.end() || !found->second) return nullptr;
  // The caller receives a reference of its own in addition to the registry's.
  ++found->second->m_references;
  return found->second;
}

GKEffect* GetShaderPair(GKEffect* vertex, GKEffect* fragment) {
  if (!vertex || !fragment || !g_supervisor) return nullptr;
  ShaderProgramMap& programs = g_supervisor->ShaderPrograms();
  // The order of the arguments matters, since the vertex program's name comes first in the key. A
  // pair that was never joined gives null; none is made here.
  auto found = programs.find({kPairProgram, PairName(vertex, fragment)});
  if (found == programs.end() || !found->second) return nullptr;
  ++found->second->m_references;
  return found->second;
}
