/*
 * Keeps a textured line drawn between two points that stand fixed in the world or are carried by
 * other objects. AddedToWorld makes the line and its material, RemovedFromWorld drops them, and in
 * between Simulate and Predict hand an anchored fence to UpdateAnchored, which lays the line anew.
 * An anchor is held both as a key, which travels in the state, and as a counted pointer, which is
 * null while the key finds no object. WriteState and ReadState must agree field for field.
 */
#include "objects/beamfence.h"

#include "gk/fx/gktexturedline.h"
#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/modelqueries.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/beammaterial.h"
#include "objects/checkedstate.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

enum FenceStateContext : int {
  kTimeContext = 16,
  kPointContext = 22,
  kOwnerContext = 7,
  kSerialContext = 8,
};

constexpr int kFenceSceneList = 0;
constexpr uint32_t kFenceMaterialFlags = 7;
constexpr float kFenceHalfWidth = 0.5f;
constexpr float kSearchLimit = 1e30f;
constexpr uint32_t kFenceUnknownClass = 0xFFFF;

const char* TextureOf(const ParameterMap& params) { return params.GetString("BeamTexture", ""); }

// The object of the key with one reference taken, or null.
Object* TakeObject(ObjectKey key) {
  Object* found = g_object_engine ? g_object_engine->GetObjectByID(key) : nullptr;
  if (found) found->AddRef();
  return found;
}

}  // namespace

BeamFence::BeamFence(const ParameterMap& params) : FixedObject(params), m_beamTexture(TextureOf(params)) {
  sync = 0;
  shapeKind = 0;
}

// The beam members left out take their defaults, so a clone shares no line, material or anchor key
// with its prototype; a copied m_line would be deleted twice.
BeamFence::BeamFence(const BeamFence& prototype) : FixedObject(prototype), m_beamTexture(prototype.m_beamTexture) {
  mass = 0;
  inverseMass = 0;
}

BeamFence::~BeamFence() {
  // The line goes first, since it was made with the material released below.
  delete m_line;
  m_line = nullptr;
  ReleaseBeamMaterial(m_material);
  SetAnchor1(nullptr);
  SetAnchor2(nullptr);
}

Object* BeamFence::Clone() { return new BeamFence(*this); }

void BeamFence::LoadParameters(const ParameterMap& params) {
  FixedObject::LoadParameters(params);
  m_beamTexture = TextureOf(params);
  // Outside the world there is no material to change; the next AddedToWorld then uses the stored
  // name.
  if (m_material) SwapBeamTexture(m_material, m_beamTexture.c_str());
}

void BeamFence::SetAnchor1(Object* anchor) {
  // The new reference is taken before the old one is dropped, so setting the same anchor again
  // cannot free it in between.
  if (anchor) anchor->AddRef();
  if (parent) parent->Release();
  parent = anchor;
}

void BeamFence::SetAnchor2(Object* anchor) {
  if (anchor) anchor->AddRef();
  if (m_anchor2) m_anchor2->Release();
  m_anchor2 = anchor;
}

void BeamFence::AddedToWorld() {
  FixedObject::AddedToWorld();
  if (!m_material) m_material = NewBeamMaterial(m_beamTexture.c_str(), kFenceMaterialFlags);
  if (!m_line) {
    m_line = new GKTexturedLine(m_material, &position, &m_endPoint, kFenceHalfWidth);
    m_line->Post(kFenceSceneList);
  }
  // Needs the line made above: without one UpdateAnchored returns before laying any points.
  if (m_hasAnchor1) UpdateAnchored();
  previousPosition = position;
}

void BeamFence::RemovedFromWorld() {
  SetAnchor1(nullptr);
  SetAnchor2(nullptr);
  FixedObject::RemovedFromWorld();
  delete m_line;  // unposts itself
  m_line = nullptr;
  // This also nulls m_material, so a later AddedToWorld makes a fresh one.
  ReleaseBeamMaterial(m_material);
}

void BeamFence::Simulate() {
  if (m_hasAnchor1) {
    UpdateAnchored();
  } else {
    FixedObject::Simulate();
  }
}

void BeamFence::Predict() {
  if (m_hasAnchor1) {
    UpdateAnchored();
  } else {
    FixedObject::Predict();
  }
}

void BeamFence::UpdateAnchored() {
  // The key decides which object is the anchor: a pointer that is null or has another id is looked
  // up again on each call. TakeObject has already counted the reference, so the pointer is stored
  // directly; SetAnchor1 would count it twice.
  if (!parent || parent->id != m_anchor1Key) {
    Object* found = TakeObject(m_anchor1Key);
    if (parent) parent->Release();
    parent = found;
  }
  if (!parent) return;
  if (!parent->valid) {
    // Only the pointer is let go. m_hasAnchor1 and the key stay, so the next call searches again,
    // and the line keeps its last points meanwhile.
    SetAnchor1(nullptr);
    return;
  }
  // The anchor's scale is not applied: the end point is in its turned frame.
  m_endWorld = parent->position + TransposeTransform(parent->GetRotationMatrix(), m_endPoint);

  Float3 start = position;
  if (m_hasAnchor2 && m_anchor2) {
    // The second anchor's position serves as the start unless its shape kind and model allow the
    // nearest point search below.
    start = m_anchor2->position;
    if ((m_anchor2->shapeKind == 1 || m_anchor2->shapeKind == 2) && m_anchor2->model) {
      DistanceToObjectModel(m_anchor2->model, m_anchor2->position, m_anchor2->GetRotationMatrix(), m_anchor2->scale,
                            m_endWorld, &start, nullptr, kSearchLimit);
    }
  }
  if (!m_line) return;
  if (m_line->PointCount() == 2) {
    m_line->m_points[0] = start;
    m_line->m_points[1] = m_endWorld;
  } else {
    // A line with more than two points keeps its count and is laid out again as a whole.
    m_line->SetStraight(&start, &m_endWorld, static_cast<int>(m_line->PointCount()));
  }
}

void BeamFence::RejoinSteps() {
  if (!valid || !g_object_engine) return;
  ObjectSet& steps =
      g_object_engine->IsLocalOwner(Owner()) ? g_object_engine->m_UpdateSet_local : g_object_engine->m_UpdateSet_remote;
  steps.insert(this);
}

void BeamFence::WriteState(EncodeBuffer* buffer) {
  if (!buffer) return;
  time = EngineNowMs();
  FieldWriter out(*buffer);
  out.Int(static_cast<uint32_t>(time), kTimeContext);
  for (const Float3* v : {&position, &m_endPoint}) {
    out.Float(v->x, kPointContext);
    out.Float(v->y, kPointContext);
    out.Float(v->z, kPointContext);
  }
  out.Bit(m_hasAnchor1 != 0);
  // Anchor 2 is sent only behind anchor 1, so an unanchored state ends here, after the time, six
  // floats and a single 0 bit.
  if (!m_hasAnchor1) return;
  out.Short(KeyOwner(m_anchor1Key), kOwnerContext);
  out.Short(KeySerial(m_anchor1Key), kSerialContext);
  out.Bit(m_hasAnchor2 != 0);
  if (!m_hasAnchor2) return;
  out.Short(KeyOwner(m_anchor2Key), kOwnerContext);
  out.Short(KeySerial(m_anchor2Key), kSerialContext);
}

void BeamFence::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  using namespace checkedstate;
  uint32_t stamp = 0;
  Float3 at, end;
  int anchored = 0;
  int spans = 0;
  uint16_t owner1 = 0, serial1 = 0, owner2 = 0, serial2 = 0;
  bool whole = false;
  {
    FieldReader in(*buffer);
    // Everything is read into locals in the order WriteState wrote it, and the first failed read
    // stops the chain, so no member has changed when the state turns out short.
    whole = in.Int(stamp, kTimeContext) && Floats(in, at, kPointContext) && Floats(in, end, kPointContext) &&
            Bit(in, anchored);
    if (whole && anchored) {
      whole = in.Short(owner1, kOwnerContext) && in.Short(serial1, kSerialContext) && Bit(in, spans);
      if (whole && spans) whole = in.Short(owner2, kOwnerContext) && in.Short(serial2, kSerialContext);
    }
  }
  if (!whole) {
    static constexpr const char* kCutShort = "BeamFence (%u:%u): state cut short, ignored\n";
    LogPrintfHeld(HeldObjectLines(), g_game_log, kCutShort, kCutShort, Owner(), Serial());
    return;
  }

  time = static_cast<int32_t>(stamp);
  position = at;
  m_endPoint = end;
  m_hasAnchor1 = anchored;
  m_hasAnchor2 = anchored && spans;
  if (!anchored) {
    SetAnchor1(nullptr);
    SetAnchor2(nullptr);
  } else {
    m_anchor1Key = MakeObjectKey(owner1, serial1);
    // The reference from TakeObject passes to the field. When the object is not known here the
    // field becomes null, but the key remains for UpdateAnchored to try again.
    Object* found = TakeObject(m_anchor1Key);
    if (parent) parent->Release();
    parent = found;
    if (spans) {
      m_anchor2Key = MakeObjectKey(owner2, serial2);
      found = TakeObject(m_anchor2Key);
      if (m_anchor2) m_anchor2->Release();
      m_anchor2 = found;
    } else {
      SetAnchor2(nullptr);
    }
    RejoinSteps();
  }
  // The position was written directly, so the octree has to be told about it.
  if (valid && inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
}

Object* CreateBeamObject(const char* className, const Float3& start, const Float3& end, Object* anchor1,
                         Object* anchor2) {
  if (!g_object_manager || !g_object_engine) return nullptr;
  const ObjectDef* named = className ? g_object_manager->FindDefByName(className) : nullptr;
  // An unknown name goes on with the fallback id, and FindDef decides whether anything can be made
  // from it.
  const uint32_t classId = named ? named->classId : kFenceUnknownClass;
  _object record;
  ObjectKey key = 0;
  g_object_engine->AllocateId(key, g_object_engine->m_LocalOwner);
  record.id = key;
  record.position = start;
  record.classId = static_cast<int32_t>(classId);
  ObjectDef* definition = g_object_manager->FindDef(classId);
  Object* made = definition ? definition->CreateInstance(&record) : nullptr;
  if (!made) return nullptr;
  auto* fence = dynamic_cast<BeamFence*>(made);
  if (!fence) {
    LogPrintf(g_game_log, "CreateBeamObject: class %s does not make fences\n", className ? className : "(null)");
    made->Release();
    return nullptr;
  }
  fence->position = start;
  fence->m_endPoint = end;
  if (anchor1) {
    fence->SetAnchor1(anchor1);
    fence->m_hasAnchor1 = 1;
    // The key must match the pointer, or UpdateAnchored would take the anchor for a stale one and
    // replace it. Both are set before AddToWorld because AddedToWorld tests m_hasAnchor1.
    fence->m_anchor1Key = anchor1->id;
  }
  if (anchor2) {
    fence->SetAnchor2(anchor2);
    fence->m_hasAnchor2 = 1;
    fence->m_anchor2Key = anchor2->id;
  }
  fence->AddToWorld(true);
  return fence;
}

FenceObject& TheFenceObject() {
  static FenceObject fence;
  return fence;
}

namespace {
// The fence object is one of the objects the program makes before its entry.
[[maybe_unused]] const FenceObject& g_fence_made_at_start = TheFenceObject();
}  // namespace
