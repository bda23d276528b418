/*
 * Holds one mission text and passes it between scripts and the network. Do reads and replaces the
 * text by command and leaves other commands to the base class, while GetState and SetState carry
 * the text alone in an encoded buffer. Such items are neither merged nor split.
 */
#include "objects/missionitem.h"

#include <cstring>
#include <vector>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "wgafnet/encbuf.h"

namespace {

// A state a server sent, which may come again and again: its line is held
// as the engine's other lines are (the format is the site).
constexpr const char* kMissionItemStateCut = "MissionItem::SetState(): truncated state\n";

constexpr int kTextContext = 5;

}  // namespace

InventoryItemHandle CreateMissionItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new MissionItem(type, params));
}

// The copy constructor hands on only the base part, so the new item starts without the mission
// text.
void MissionItem::Clone(InventoryItemHandle& out) { out.Reset(new MissionItem(*this)); }

int MissionItem::Do(int command, ItemArg first, ItemArg second) {
  switch (command) {
    case ITEM_GET_EXTENDED_DESC:
      return 0;
    case ITEM_GET_DATA:
      if (const char** out = first.AsPointer<const char*>()) *out = m_missiondata.Get();
      return 1;
    case ITEM_SET_DATA: {
      const char* text = first.AsPointer<const char>();
      const char* held = m_missiondata.Get();
      // An equal text is not stored again, which also covers a caller that passes back the pointer
      // it got from ITEM_GET_DATA. A null text changes nothing, yet the command still answers 1.
      if (text && !(held && std::strcmp(held, text) == 0)) m_missiondata.Set(text);
      return 1;
    }
    default:
      return GenericInventoryItem::Do(command, first, second);
  }
}

void MissionItem::SetState(EncodeBuffer* reader) {
  if (!reader) return;
  // A state with nothing left to read keeps the text already held.
  if (!reader->HasUnreadBits()) {
    LogPrintfHeld(HeldObjectLines(), g_game_log, kMissionItemStateCut, "%s", kMissionItemStateCut);
    return;
  }
  // One more than the longest text, for the terminating zero.
  std::vector<char> text(kMaxDataLength + 1);
  reader->GetString(text.data(), static_cast<int32_t>(text.size()), kTextContext);
  m_missiondata.Set(text.data());
}

void MissionItem::GetState(EncodeBuffer* writer) {
  // SetState must read with the same context, and both sides leave out any base class state.
  if (writer) writer->PutString(m_missiondata.Get(), kTextContext);
}

uint32_t MissionItem::Stack(InventoryItemHandle other, uint32_t) {
  other.Release();
  return 0;
}

InventoryItemHandle MissionItem::Unstack(uint32_t) { return {}; }
