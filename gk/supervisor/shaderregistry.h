#pragma once
// The shader programs of the render core, found by name and kind.
//
// The effects definition database's "ShaderList" names, for each shader,
// the effect class that binds its vertex program and the one that binds its
// fragment program. The supervisor keeps the factory table (shader name ->
// the two creators, names compared without regard to case) and the registry
// of compiled programs (kind, then the exact name). Programs are read from
// shader files named after the driver's extension and options, compiled on
// the real driver only, and compiled again after a device reset; the
// supervisor's members that do it are in shaders.cpp.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "gk/supervisor/supermat.h"

class GKEffect;

// Program kinds.
constexpr int32_t kVertexProgram = 0;
constexpr int32_t kFragmentProgram = 1;
constexpr int32_t kPairProgram = 2;

// Programs by (kind, name): kinds in order, then names byte by byte. The
// registry owns its programs.
using ShaderProgramMap = std::map<std::pair<int32_t, std::string>, GKEffect*>;

// Makes a new, unnamed program object of one effect class.
using ShaderCreator = GKEffect* (*)();

// A shader name's two creators; either may be null.
struct ShaderFactory {
  ShaderCreator vertex = nullptr;
  ShaderCreator fragment = nullptr;
};
using ShaderFactoryMap = std::map<std::string, ShaderFactory, CaseInsensitiveLess>;

// An effect class factory by the name "ShaderList" entries use.
struct EffectClassFactory {
  const char* name;
  ShaderCreator create;
};
// The factory of that name (letter case aside), or null.
const EffectClassFactory* FindEffectClassFactory(const char* name);

// Shader files larger than this are taken as missing: nothing is allocated
// from a size that was never checked.
constexpr int64_t kMaxShaderFileBytes = int64_t{16} << 20;

// Loads every shader of the factory table that is not loaded yet, and
// joins each shader's two programs into a pair; 1, or 0 when the loading
// screen asked to stop. Nothing to do (1) without a supervisor.
int ReloadShaders();
// The registered program with one more reference, or null (also for a null
// name). The name is compared exactly.
GKEffect* FindShader(const char* name, int32_t kind);
// The registered pair of the two programs with one more reference, or null.
GKEffect* GetShaderPair(GKEffect* vertex, GKEffect* fragment);
