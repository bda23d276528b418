// Stand-ins for the calls into the scripts' query functions: each gives the
// answer of a script that lacks the function, or the installed test answer.
// The script layer's own wrappers replace this file.
#include "lua/clientqueries.h"

namespace {
const ClientQueryAnswers* g_answers = nullptr;
const Float4 kWhite{1, 1, 1, 1};
}  // namespace

const ClientQueryAnswers* SetClientQueryAnswers(const ClientQueryAnswers* answers) {
  const ClientQueryAnswers* old = g_answers;
  g_answers = answers;
  return old;
}

GKHandle<InventoryItem> CallFindInventoryItem(int32_t itemId) {
  if (g_answers && g_answers->findInventoryItem) return g_answers->findInventoryItem(itemId);
  return {};
}

GKHandle<InventoryItem> CallGetFirstInventoryItem(int32_t id) {
  if (g_answers && g_answers->getFirstInventoryItem) return g_answers->getFirstInventoryItem(id);
  return {};
}

GKHandle<InventoryItem> CallGetNextInventoryItem() {
  if (g_answers && g_answers->getNextInventoryItem) return g_answers->getNextInventoryItem();
  return {};
}

bool CallIsTeammate(uint16_t owner, uint16_t otherOwner) {
  return g_answers && g_answers->isTeammate && g_answers->isTeammate(owner, otherOwner);
}

bool CallIsInMyGroup(uint16_t owner) { return g_answers && g_answers->isInMyGroup && g_answers->isInMyGroup(owner); }

const char* GetShipSkinName(uint32_t) { return nullptr; }

const Float4* GetShipPaletteColor(uint32_t index) {
  if (g_answers && g_answers->shipPaletteColor) {
    if (const Float4* colour = g_answers->shipPaletteColor(index & 0xFF)) return colour;
  }
  return &kWhite;
}
