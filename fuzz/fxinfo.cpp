// Effects definition files read into the database one after another, then
// every prototype built (materials with their techniques, programs,
// constants, envelopes and frames) and drawn: ages, the named values of a
// mesh object, and every pass in every pass kind on a recording driver.
// Then every effect is placed, moved and run for a few frames with its copy,
// and every particle group of every kind ages and draws. The session's
// cached resource lists ("CachedImages", "CachedTextures", "CachedObjects")
// are preloaded once the database is filled, as the session does, and
// released at the end.
// The database's own rules are checked on the way: only named definitions
// are registered, effects keep only unnamed ones, a failed load leaves
// nothing behind, every material's passes end, no event holds more
// emitters than one build may make, and the live particles of all the
// groups together hold no more than the budget they share (each particle's
// emitter, or its mesh's effects, is built anew).
#include "gk/fx/fxinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/cache.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxemitterparticles.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxmeshparticles.h"
#include "gk/fx/particles.h"
#include "gk/gameclock.h"
#include "gk/gimage.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/emittercount.h"

namespace {

constexpr int kMaxFiles = 4;
constexpr int kMaxPasses = 8;
constexpr int kFrames = 3;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("fxinfo: %s", what); }

// A registered program of the render core that binds nothing.
class Program : public GKEffect {
 public:
  Program(const char* name, int32_t kind, GKGLEffect* effect, int32_t limit) {
    m_name = new char[std::strlen(name) + 1];
    std::strcpy(m_name, name);
    m_kind = kind;
    m_driverEffect = effect;
    m_instanceLimit = limit;
  }
  void LookupParameters(GKGL*) override {}
  void Release(GKGL*) override {}
};

kestest::RecordingGKGL* g_driver = nullptr;

void Register(int32_t kind, const char* name, GKGLEffect* effect, int32_t limit) {
  g_supervisor->ShaderPrograms()[{kind, name}] = new Program(name, kind, effect, limit);
}

// What the seeds can name: programs "v" and "p" with their pair and their
// ".0lights" variants (parameters "tint" and "gain"), an uncompiled "bad",
// the pictures "a.png" and "b.png" and the envelope "e.env".
void MakeResources() {
  g_driver->SetEffectParameters({"tint", "gain"});
  GKGLEffect* vertex = g_driver->CreateVertexEffect(nullptr, 0, 0);
  GKGLEffect* pixel = g_driver->CreatePixelEffect(nullptr, 0);
  Register(kVertexProgram, "v", vertex, 8);
  Register(kFragmentProgram, "p", pixel, 1);
  Register(kPairProgram, "vp", g_driver->CreateVertexEffect(nullptr, 0, 0), 4);
  Register(kVertexProgram, "v.0lights", vertex, 2);
  Register(kFragmentProgram, "p.0lights", pixel, 1);
  Register(kFragmentProgram, "bad", nullptr, 1);
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  for (const char* name : {"a.png", "b.png"})
    if (GImage::SavePNG(name, 2, 2, 8, texels, 0) != 1) Fail("the pictures cannot be written");
  const char envelope[] = "LWMO\n1\n4\n2\n0.5 1 0 0\n0 1 0 0 0\n1 0 1 0\n2 0 0 0 0\n";
  if (!kesfuzz::WriteDiskFile("e.env", reinterpret_cast<const uint8_t*>(envelope), sizeof envelope - 1))
    Fail("the envelope cannot be written");
}

void CheckDatabase(const FXInfo& info) {
  for (const auto& [name, definition] : info.Definitions())
    if (!definition->Name() || name != definition->Name()) Fail("a definition under a name not its own");
  for (const auto& [name, effect] : info.Effects()) {
    if (name != effect->Name()) Fail("an effect under a name not its own");
    for (int i = 0; i < effect->Count(); ++i)
      if (effect->Definition(i)->Name()) Fail("a named part left in an effect");
  }
}

// Draws the material as the render core would, at a few ages, in every
// pass kind.
void Draw(FXMaterial* material, GKMeshObject& object) {
  if (material->Clone() != material) Fail("a material copy that is not the material");
  if (material->InstanceLimit(0) < 1 || material->InstanceLimit(1) < 1) Fail("an instancing value below 1");
  for (float age : {0.0f, 0.5f, 3.0f, -1.0f, 1e9f}) {
    material->SetAge(age);
    for (int32_t kind = 0; kind <= 5; ++kind) {
      material->ApplyParameters(&object, kind == 1 ? 1 : 0, g_driver);
      int32_t pass = 0;
      for (; pass < kMaxPasses && material->BeginPass(g_driver, pass, kind, pass & 1); ++pass)
        material->EndPass(g_driver, kind);
      if (pass == kMaxPasses) Fail("a material without an end to its passes");
    }
  }
}

using kestest::CountEmitters;

// What the live particles of a group have built: their emitters' trees
// (each particle's own emitter aside), or their meshes' effects.
size_t BuiltFor(const FXParticleGroup& group) {
  size_t n = 0;
  if (const auto* carriers = dynamic_cast<const FXEmitterParticles*>(&group)) {
    for (int32_t i = 0; i < carriers->Count(); ++i) n += CountEmitters(carriers->m_pinfo[i].emitter) - 1;
  } else if (const auto* meshes = dynamic_cast<const FXMeshObjectParticles*>(&group)) {
    for (int32_t i = 0; i < meshes->Count(); ++i)
      for (const GK3DObject* child = meshes->m_pinfo[i].mesh ? meshes->m_pinfo[i].mesh->m_child : nullptr; child;
           child = child->m_sibling)
        if (const auto* event = dynamic_cast<const FXEvent*>(child)) n += CountEmitters(*event);
  }
  return n;
}

// Places every effect (and a copy of each) and runs them frame by frame on a
// stepped game clock, the groups ageing and drawing after each frame.
void PlayEffects(const FXInfo& info, FXFactory& factory) {
  GameClock clock;
  clock.time = 1000;
  g_game_clock = &clock;
  std::vector<std::unique_ptr<FXEvent>> events;
  for (const auto& [name, effect] : info.Effects()) {
    events.push_back(std::make_unique<FXEvent>(name.c_str(), 1.5f, 0.1f));
    events.push_back(std::unique_ptr<FXEvent>(static_cast<FXEvent*>(events.back()->Clone())));
    for (size_t i = events.size() - 2; i < events.size(); ++i)
      if (CountEmitters(*events[i]) > kFXMaxBuiltEmitters) Fail("an event of more emitters than one build makes");
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    clock.time += 100;
    for (const std::unique_ptr<FXEvent>& event : events) {
      event->m_pos.x += 10.0f * static_cast<float>(frame * frame);
      event->SetVelocity({1, 2, 3});
      event->Update(0.1f);
    }
    size_t carried = 0;
    for (const auto& [name, definition] : info.Definitions()) {
      FXParticleGroup* group = factory.FindParticleGroup(name.c_str());
      if (!group) continue;
      group->Update(0.1f);
      // Drawn once, after the last frame, when the particles of every frame
      // are there: every call through the recording driver is logged as a
      // line of text, and drawing each frame tripled that for no new path.
      if (frame == kFrames - 1) group->Render(g_driver, 1);
      if (group->Count() < 0 || group->Count() > kFXMaxParticlesPerGroup) Fail("a group past its bounds");
      carried += BuiltFor(*group);
    }
    // Every group's particles draw on one budget: many groups make no more.
    if (carried > kFXMaxCarriedEmitters) Fail("the particles of the groups hold more emitters than their budget");
  }
  events.clear();
  g_game_clock = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_driver = new kestest::RecordingGKGL;
  g_driver->Answer("GetOption(4)", int64_t{1});
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(g_driver);
  g_supervisor = supervisor;
  InitParticlePrimitives();
  MakeResources();
  return 0;
}

// Input: the number of files (one byte, 1 to 4), then each file's text
// behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const int files = in.U8() % kMaxFiles + 1;
  FXInfo info;
  FXFactory factory;
  g_fxinfo = &info;
  g_fxfactory = &factory;
  bool failed = false;
  for (int i = 0; i < files; ++i) {
    const std::string name = "fx" + std::to_string(i) + ".dat";
    kesfuzz::MemoryFile file(name.c_str(), in.Piece());
    const int loaded = info.LoadFile(name.c_str());
    if (failed && loaded) Fail("a load after a parse error");
    if (!loaded) {
      failed = true;
      if (info.ListCount() || info.EffectCount() || !info.Definitions().empty() || info.IsLoaded())
        Fail("a failed load left entries behind");
    }
    CheckDatabase(info);
  }

  // Every image the preload takes is given back by the unload.
  const size_t images = g_supervisor->ImageCount();
  if (PreloadCachedImages() != 1 || PreloadCachedTextures() != 1 || PreloadCachedObjects() != 1)
    Fail("a preload stopped with no loading screen to stop it");
  factory.CreateAll();
  GKMeshObject object;
  const float value[4] = {0.5f, 0.25f, 2, 1};
  for (const char* name : {"tint", "level", "glow", "flow"}) object.SetParameter(name, value);
  for (const auto& [name, definition] : info.Definitions())
    if (FXMaterial* material = factory.FindMaterial(name.c_str())) Draw(material, object);
  factory.ReloadMaterials();
  for (const auto& [name, definition] : info.Definitions()) {
    if (FXMaterial* material = factory.GetMaterial(definition.get())) Draw(material, object);
    if (definition->Type() != kFXMat && factory.GetMaterial(definition.get())) Fail("a material of another type");
  }
  // Only emitter types build emitters; each copy belongs to the caller.
  for (const auto& [name, definition] : info.Definitions())
    if (FXEmitter* emitter = factory.CloneEmitter(definition.get())) {
      delete emitter;
      if (!IsFXEmitterType(definition->Type())) Fail("an emitter of another type");
    }
  for (const auto& [name, effect] : info.Effects())
    for (int i = 0; i < effect->Count(); ++i)
      if (FXEmitter* emitter = factory.CloneEffectEmitter(effect.get(), i)) {
        delete emitter;
        if (!IsFXEmitterType(effect->Definition(i)->Type())) Fail("an effect's emitter of another type");
      }
  PlayEffects(info, factory);
  factory.ClearAllParticles();

  UnloadCachedTextures();
  UnloadCachedImages();
  if (g_supervisor->ImageCount() != images) Fail("a cached image kept after the unload");
  factory.FreeAll();
  // Mesh particles and the cached objects register the meshes they load.
  FreeAllMeshes();
  g_fxfactory = nullptr;
  g_fxinfo = nullptr;
  g_driver->ClearCalls();
  return 0;
}
