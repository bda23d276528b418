/*
 * Hands out the installed answers to the script questions, or fixed ones while the slot is null.
 */
#include "objects/clientqueryhooks.h"

namespace {

InventoryItemHandle NoItem(int32_t) { return {}; }
InventoryItemHandle NoNextItem() { return {}; }
bool NotInGroup(uint16_t) { return false; }
bool NotTeammates(uint16_t, uint16_t) { return false; }
const char* NoSkin(uint32_t) { return nullptr; }
const Float4* White(uint32_t) {
  static const Float4 kWhite{1, 1, 1, 1};
  return &kWhite;
}

// Filled by position, in the field order of ClientQueryHooks; NoItem answers both the find and the
// first item questions.
const ClientQueryHooks kWithoutScripts = {NoItem, NoItem, NoNextItem, NotInGroup, NotTeammates, NoSkin, White};

const ClientQueryHooks* s_hooks = nullptr;

}  // namespace

void SetClientQueryHooks(const ClientQueryHooks* hooks) { s_hooks = hooks; }

const ClientQueryHooks& ClientQueries() { return s_hooks ? *s_hooks : kWithoutScripts; }
