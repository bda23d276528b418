// Object states as a received object update hands them over: a moving,
// networked object's state, a polygon's corners and colour, an inventory
// item's state, a missile's or torpedo's compact state, a guided missile's
// state with its target key, a mine's state with its placer's character id,
// a weapon mine's with its target key too, a beam's state with its length, a
// fence's state with its anchors, the states of zones, power-ups, stations
// and navigation points, each read from its own embedded stream into an
// object of a remote owner, with the engine stepping between states so that
// what was read is also simulated, drawn into the octree and predicted.
#include <functional>
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "objectengine/oe.h"
#include "objects/beamer.h"
#include "objects/beamfence.h"
#include "objects/genericinventoryitem.h"
#include "objects/genericzoneobject.h"
#include "objects/navpointobject.h"
#include "objects/ngon.h"
#include "objects/parametermap.h"
#include "objects/powerupobject.h"
#include "objects/safezoneobject.h"
#include "objects/stationobject.h"
#include "objects/stdmine.h"
#include "objects/stdmissile.h"
#include "objects/ubermissile.h"
#include "objects/weaponmine.h"
#include "objects/wgafobject.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint16_t kRemote = 2;
constexpr int kMaxStates = 8;

ObjectEngine& Engine() {
  static ObjectEngine* engine = new ObjectEngine();
  return *engine;
}

// The state's bytes in a buffer of their exact size, as an embedded stream
// of a received message is read.
void ReadInto(std::string_view bytes, int lastBits, const std::function<void(EncodeBuffer*)>& read) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  EncodeBuffer buffer;
  buffer.m_buf = copy.get();
  buffer.m_size = buffer.m_len = static_cast<int32_t>(bytes.size());
  buffer.m_lastbits = lastBits;
  buffer.StartRead();
  read(&buffer);
}

// With bit 7 a beam, odd a fence; else null.
Object* MakeBeamObject(uint8_t kind) {
  if (!(kind & 128)) return nullptr;
  ParameterMap params;
  if (kind % 2) {
    BeamFence prototype(params);
    prototype.category = 14;
    return prototype.Clone();
  }
  params.Set("UseOBBLine", "true");
  Beamer prototype(params);
  prototype.category = 7;
  return prototype.Clone();
}

// With bit 5, bits 0, 3 and 4 choose: a box zone of a script, a safe zone,
// a power-up, a station with hit points, a navigation point, a spawn zone, a
// sphere zone of a script, a station without hit points; else null.
Object* MakeZoneFamilyObject(uint8_t kind) {
  if (!(kind & 32)) return nullptr;
  ParameterMap params;
  params.Set("size", "10 20 30");
  switch ((kind & 1) | ((kind >> 2) & 6)) {
    case 0:
      return GenericZoneObject(params).Clone();
    case 1:
      return SafeZoneObject(params).Clone();
    case 2:
      params.Set("Timeout", "0.1");
      return PowerUpObject(params).Clone();
    case 3:
      params.Set("HitPoints", "10000");
      return StationObject(params).Clone();
    case 4:
      params.Set("radius", "50");
      return NavPointObject(params).Clone();
    case 5:
      return SpawnZoneObject(params).Clone();
    case 6:
      params.Set("issphere", "1");
      return GenericZoneObject(params).Clone();
    default:
      return StationObject(params).Clone();
  }
}

Object* MakeObject(uint8_t kind, uint16_t serial) {
  _object record;
  record.id = MakeObjectKey(kRemote, serial);
  record.classId = 7;
  Object* object = MakeBeamObject(kind);
  if (object) {
    // a beam or a fence
  } else if (kind & 64) {
    // Odd: a weapon mine, whose state also names its target.
    ParameterMap params;
    params.Set("proximity", "20");
    if (kind % 2) {
      WeaponMine prototype(params);
      prototype.category = 5;
      object = prototype.Clone();
    } else {
      StdMine prototype(params);
      prototype.category = 4;
      object = prototype.Clone();
    }
  } else if ((object = MakeZoneFamilyObject(kind))) {
    // a zone, a power-up, a station or a navigation point
  } else if (kind & 16) {
    ParameterMap params;
    UberMissile prototype(params);
    prototype.category = 3;
    object = prototype.Clone();
  } else if (kind & 8) {
    ParameterMap params;
    StdMissile prototype(params);
    prototype.category = kind % 2 ? 8 : 2;  // a torpedo's state carries its friendly owner
    object = prototype.Clone();
  } else if (kind % 2 == 0) {
    object = new WGAFObject;
  } else {
    ParameterMap params;
    NGon prototype(params);
    object = prototype.Clone();
  }
  object->AddRef();
  object->SetTrajectory(&record);
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_object_engine = &Engine();
  return 0;
}

// Input: the engine time (4 bytes), the kind (even: a networked object,
// odd: a polygon; with bit 3 a missile, odd a torpedo; bit 4: a guided
// missile; bit 6: a mine, odd a weapon mine; bit 7: a beam, odd a fence;
// bit 5: a zone, a power-up, a station or a navigation point, chosen by
// bits 0, 3 and 4 (see MakeZoneFamilyObject); bit 1: in the world; bit 2:
// an inventory item's state too), then states, each the bits used in its
// last byte (one byte) and its bytes behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  ObjectEngine& engine = Engine();
  engine.m_TimeMs = static_cast<int32_t>(in.U32());
  const uint8_t kind = in.U8();
  Object* object = MakeObject(kind, 1);
  const bool inWorld = kind & 2;
  if (inWorld) object->AddToWorld(true);
  ParameterMap params;
  GenericInventoryItem item(5, params);

  for (int n = 0; n < kMaxStates && !in.Empty(); ++n) {
    const int lastBits = in.U8() % 8;
    const std::string_view state = in.Piece();
    ReadInto(state, lastBits, [&](EncodeBuffer* b) { object->ReadState(b); });
    if (kind & 4) ReadInto(state, lastBits, [&](EncodeBuffer* b) { item.SetState(b); });
    if (inWorld) {
      // The engine time wraps.
      engine.m_TimeMs = static_cast<int32_t>(static_cast<uint32_t>(engine.m_TimeMs) + uint32_t(engine.m_StepMs));
      engine.Interact();
      engine.Update();
    }
  }
  object->Release();
  engine.Clear();
  return 0;
}
