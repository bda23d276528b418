#pragma once
// An inventory item whose texts, price, volume and mass all come from the
// server: a new one shows nothing until its state or the scripts give it
// its texts.
#include <cstdint>

#include "objects/genericinventoryitem.h"

class GeneralItem : public GenericInventoryItem {
 public:
  // Received texts longer than this are cut.
  static constexpr int32_t kMaxTextLength = 1023;

  // Clears the texts the definition gave the base item.
  GeneralItem(int32_t type, const ParameterMap& params);

  int Do(int command, ItemArg first, ItemArg second) override;
  void Clone(InventoryItemHandle& out) override;
  // The definition is not read again.
  void LoadParameters(const ParameterMap& params) override;
  void SetState(EncodeBuffer* reader) override;
  void GetState(EncodeBuffer* writer) override;
  // Only items of equal data, name, description and mass stack.
  uint32_t Stack(InventoryItemHandle other, uint32_t n) override;
  InventoryItemHandle Unstack(uint32_t n) override;

  ItemText m_data;
  ItemText m_name;
  ItemText m_desc;
  ItemText m_longDesc;
  ItemText m_icon;
  int32_t m_price = 0;

 protected:
  GeneralItem(const GeneralItem& prototype);

 private:
  // The four texts become the base item's too.
  void ShowTexts();
};

InventoryItemHandle CreateGeneralItem(int32_t type, const ParameterMap& params);
