#pragma once
// An inventory item that carries a mission's data text for the scripts and
// the server.
#include <cstdint>

#include "objects/genericinventoryitem.h"

class MissionItem : public GenericInventoryItem {
 public:
  // Received texts longer than this are cut.
  static constexpr int32_t kMaxDataLength = 16383;

  MissionItem(int32_t type, const ParameterMap& params) : GenericInventoryItem(type, params) {}

  int Do(int command, ItemArg first, ItemArg second) override;
  void Clone(InventoryItemHandle& out) override;
  void SetState(EncodeBuffer* reader) override;
  void GetState(EncodeBuffer* writer) override;
  uint32_t Stack(InventoryItemHandle other, uint32_t n) override;
  InventoryItemHandle Unstack(uint32_t n) override;

  ItemText m_missiondata;

 protected:
  MissionItem(const MissionItem& prototype) : GenericInventoryItem(prototype) {}
};

InventoryItemHandle CreateMissionItem(int32_t type, const ParameterMap& params);
