#pragma once
// Fixtures of the item tests: parameter tables made from lists, an item that
// notes the contents-changed commands it gets, and an inventory of items by
// id that the scripts' item lookup answers from while a test runs.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objects/genericinventoryitem.h"
#include "objects/parametermap.h"
#include "tests/objects/scriptanswers.h"

namespace kestest {

inline void FillParams(ParameterMap& params, std::initializer_list<std::pair<const char*, const char*>> entries) {
  for (const auto& [key, value] : entries) params.Set(key, value);
}

// A plain item that writes "<item id>" into the journal for every
// contents-changed command it gets.
class NotedItem : public GenericInventoryItem {
 public:
  NotedItem(std::vector<int32_t>* journal, int32_t id, int32_t container, const ParameterMap& params)
      : GenericInventoryItem(1, params), m_journal(journal) {
    itemId = id;
    containerId = container;
  }
  int Do(int command, ItemArg first, ItemArg second) override {
    if (command == ITEM_CONTENTS_CHANGED) m_journal->push_back(itemId);
    return GenericInventoryItem::Do(command, first, second);
  }

 private:
  std::vector<int32_t>* m_journal;
};

// Items by item id, answering the item lookups while the fixture lives.
class FakeInventory : public ::testing::Test {
 protected:
  // A noted item in the inventory, held by the inventory's handle.
  NotedItem* Add(int32_t id, int32_t container) {
    auto* item = new NotedItem(&notified, id, container, params);
    items[id] = InventoryItemHandle(item);
    return item;
  }

  // The items outlive neither their parameters nor their journal.
  ParameterMap params;
  std::vector<int32_t> notified;  // ids of the items told their contents changed
  ScriptAnswers answers;
  std::map<int32_t, InventoryItemHandle>& items = answers.items;
  std::vector<int32_t>& lookups = answers.lookups;  // ids asked for
};

}  // namespace kestest
