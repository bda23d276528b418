// Effect markers in mesh sub-object descriptions: a mesh with up to eight
// sub-objects of fuzzed names, types and descriptions gets its declared
// effects attached, and each description is also parsed on its own. Every
// attached child must be a placed effect of the object, at most one per
// sub-object, with a name no longer than the limit (or the sub-object's),
// and all of them together hold no more emitters than one build makes.
#include "gk/fx/meshfx.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "tests/support/emittercount.h"

namespace {

constexpr int kMaxSubObjects = 8;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("meshfx: %s", what); }

// The effects the markers can name; "many" names itself six times, more
// emitters than one build makes.
constexpr char kEffects[] =
    "Effect \"sparks\" { FXEmitterPlanar { PPS = \"2\" ; Duration = \"-1\" ; } }\n"
    "Effect \"nozzle\" { FXEmitterMultiEvent { EventName = \"sparks\" ; } }\n"
    "Effect \"many\" { FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; }\n"
    "  FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; }\n"
    "  FXEmitterEvent { EventName = \"many\" ; } FXEmitterEvent { EventName = \"many\" ; } }\n";

using kestest::CountEmitters;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the number of sub-objects (one byte), then for each its type (one
// byte), its name and its description, each behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  FXInfo info;
  FXFactory factory;
  g_fxinfo = &info;
  g_fxfactory = &factory;
  {
    kesfuzz::MemoryFile file("meshfx.dat", kEffects);
    if (!info.LoadFile("meshfx.dat")) Fail("the effects do not load");
  }
  auto* mesh = new GKMesh;
  const int count = in.U8() % (kMaxSubObjects + 1);
  for (int i = 0; i < count; ++i) {
    auto sub = std::make_shared<MeshAttachment>();
    sub->type = in.U8() % 8;
    sub->name = std::string(in.Piece());
    sub->properties = std::string(in.Piece());
    sub->position = {static_cast<float>(i), 0, 0};
    const MeshEffectMarker marker = ParseMeshEffectMarker(sub->properties);
    if (marker.effect.size() > kMeshEffectNameLimit) Fail("an effect name past the limit");
    mesh->m_attachments.push_back(std::move(sub));
  }
  {
    std::unique_ptr<GKMeshObject> object(NewMeshObject(mesh, nullptr, nullptr));
    AttachMeshEffects(object.get());
    int children = 0;
    size_t emitters = 0;
    for (GK3DObject* child = object->m_child; child; child = child->m_sibling) {
      auto* event = dynamic_cast<FXEvent*>(child);
      if (!event || event->m_parent != object.get()) Fail("a child that is not an attached effect");
      emitters += CountEmitters(*event);
      event->Update(0.1f);
      ++children;
    }
    if (children > count) Fail("more effects than sub-objects");
    if (emitters > kFXMaxBuiltEmitters) Fail("an object's effects hold more emitters than one build makes");
    object->Update(0.1f);
  }
  factory.FreeAll();
  g_fxfactory = nullptr;
  g_fxinfo = nullptr;
  return 0;
}
