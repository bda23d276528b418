// Object states as a received object update hands them over: a moving,
// networked object's state, a polygon's corners and colour, an inventory
// item's state, a missile's or torpedo's compact state, a guided missile's
// state with its target key, a mine's state with its placer's character id,
// a weapon mine's with its target key too, each read from its own embedded
// stream into an object of a remote owner, with the engine stepping between states so that what was read
// is also simulated, drawn into the octree and predicted.
#include <functional>
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "objectengine/oe.h"
#include "objects/genericinventoryitem.h"
#include "objects/ngon.h"
#include "objects/parametermap.h"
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

Object* MakeObject(uint8_t kind, uint16_t serial) {
  _object record;
  record.id = MakeObjectKey(kRemote, serial);
  record.classId = 7;
  Object* object = nullptr;
  if (kind & 64) {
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

// Input: the kind (even: a networked object, odd: a polygon; with bit 3 a
// missile, odd a torpedo; bit 4: a guided missile; bit 6: a mine, odd a
// weapon mine; bit 1: in the world; bit 2: an inventory item's state too), the engine time (4 bytes),
// then states, each the bits used in its last byte (one byte) and its bytes
// behind a 16-bit length.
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
