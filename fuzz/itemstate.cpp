// Inventory item states as the server sends them, read into an item of each
// class the item type creators make: ship items (damages, connections, port
// items, weapon groups, colour and overlay), equipment, storage, mission and
// general items. A ship item's "DefaultWeaponGroups" text comes from its
// definition, so it is taken from the input too.
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "objectengine/parametertableloader.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "objects/parametermap.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMaxStates = 8;
const char* const kTypeNames[] = {"ship", "addon", "flag", "storage", "mission", "generalitem"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the type (one byte, modulo the six names), the definition's
// "DefaultWeaponGroups" text behind a 16-bit length, then states, each the
// bits used in its last byte (one byte) and its bytes behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const char* typeName = kTypeNames[in.U8() % std::size(kTypeNames)];
  const std::string groups(in.Piece());

  InventoryItemManager manager;
  RegisterItemTypeCreators(manager);
  ParameterMap params;
  params.Set("Name", "fuzzed");
  params.Set("DefaultWeaponGroups", groups.c_str());
  DefDescription head;
  head.name = "fuzzed";
  head.className = typeName;
  const uint32_t type = manager.DefineItem(head, params, InventoryItemManager::kHashedId);
  InventoryItemHandle item = manager.CreateItem(type);
  if (!item.Get()) return 0;

  for (int n = 0; n < kMaxStates && !in.Empty(); ++n) {
    const int lastBits = in.U8() % 8;
    const std::string_view state = in.Piece();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[state.size() + 1]);
    std::copy(state.begin(), state.end(), copy.get());
    EncodeBuffer reader;
    reader.m_buf = copy.get();
    reader.m_size = reader.m_len = static_cast<int32_t>(state.size());
    reader.m_lastbits = lastBits;
    reader.StartRead();
    item->SetState(&reader);
    // What was read is written back, as the item's state is sent on.
    EventBuf writer;
    item->GetState(&writer);
    writer.FinishWrite();
  }
  return 0;
}
