// The scripts' temporary objects: records of temporary entities (key, class
// and pose), of temporary objects (key, class and an embedded object state)
// and of removals (key), each read from a buffer of its exact size as a
// received game event's part is handed to a script. The classes are a plain
// networked object and the scripts' zone class; the engine steps between
// records so that what was added is also simulated. After each input the
// world is empty again.
#include "client/scripthooks.h"
#include "client/session/tempobjects.h"

#include <memory>
#include <string_view>

#include "fuzz/support/fuzzsupport.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/genericzoneobject.h"
#include "objects/wgafobject.h"
#include "wgafnet/encbuf.h"

namespace {

constexpr int kMaxRecords = 8;
constexpr uint32_t kPlainClass = 5;

class PlainDef : public ObjectDef {
 public:
  void BuildPrototype() override {
    if (!prototype) SetPrototype(new WGAFObject);
  }
};

ObjectEngine& Engine() {
  static ObjectEngine* engine = new ObjectEngine();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_object_engine = &Engine();
  g_object_manager = new ObjectManager;
  g_object_manager->RegisterDef("plain", new PlainDef, kPlainClass);
  RegisterLuaZoneClass();
  return 0;
}

// Input: the engine time (4 bytes), then records, each a byte (bits 0-1:
// 0 an entity, 1 an object, 2 a removal; bits 2-4: the bits used in the
// record's last byte) and the record's bytes behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  ObjectEngine& engine = Engine();
  engine.m_TimeMs = static_cast<int32_t>(in.U32());
  for (int n = 0; n < kMaxRecords && !in.Empty(); ++n) {
    const uint8_t kind = in.U8();
    const std::string_view bytes = in.Piece();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    EncodeBuffer record;
    record.m_buf = copy.get();
    record.m_size = record.m_len = static_cast<int32_t>(bytes.size());
    record.m_lastbits = (kind >> 2) % 8;
    record.StartRead();
    switch (kind % 4) {
      case 0:
        CreateTempEntity(record);
        break;
      case 1:
        CreateTempObject(record);
        break;
      default:
        DeleteTempObject(record);
        break;
    }
    engine.m_TimeMs = static_cast<int32_t>(static_cast<uint32_t>(engine.m_TimeMs) + uint32_t(engine.m_StepMs));
    engine.Interact();
    engine.Update();
  }
  engine.Clear();
  return 0;
}
