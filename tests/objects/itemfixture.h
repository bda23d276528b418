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

#include "lua/clientqueries.h"
#include "objects/genericinventoryitem.h"
#include "objects/parametermap.h"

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
  FakeInventory() {
    m_answers.findInventoryItem = [this](int32_t id) -> InventoryItemHandle {
      lookups.push_back(id);
      auto found = items.find(id);
      return found == items.end() ? InventoryItemHandle() : found->second;
    };
    m_old = SetClientQueryAnswers(&m_answers);
  }
  ~FakeInventory() override { SetClientQueryAnswers(m_old); }

  // A noted item in the inventory, held by the inventory's handle.
  NotedItem* Add(int32_t id, int32_t container) {
    auto* item = new NotedItem(&notified, id, container, params);
    items[id] = InventoryItemHandle(item);
    return item;
  }

  ParameterMap params;
  std::map<int32_t, InventoryItemHandle> items;
  std::vector<int32_t> notified;  // ids of the items told their contents changed
  std::vector<int32_t> lookups;   // ids asked for

 private:
  ClientQueryAnswers m_answers;
  const ClientQueryAnswers* m_old = nullptr;
};

}  // namespace kestest
