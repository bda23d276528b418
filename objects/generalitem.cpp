/*
 * Keeps an item's data, display texts and price, and moves them through item commands and the
 * state stream. The four display texts are held twice: the copies here are the ones written, and
 * ShowTexts carries them into the base item, whose get commands answer from there. So a change to
 * a display text has to end in ShowTexts. The data text has no twin and is answered here. Stack
 * and Unstack leave the quantities to the base and add the comparing and copying of these fields.
 */
#include "objects/generalitem.h"

#include <cstring>
#include <string>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "wgafnet/fieldcoder.h"

namespace {

// A state a server sent, which may come again and again: its line is held
// as the engine's other lines are (the format is the site).
constexpr const char* kGeneralItemStateCut = "GeneralItem::SetState(): truncated state\n";

// SetState and GetState share these contexts; both sides must use the same one for a field, or the
// reader would decode it differently from how it was written.
constexpr int kTextContext = 5;
constexpr int kNumberContext = 28;
constexpr int kMassContext = 20;

const char* OrEmpty(const char* text) { return text ? text : ""; }
// Used for the data when stacking: absent data differs from an empty text here, while OrEmpty
// treats the two as equal.
const char* OrNull(const char* text) { return text ? text : "(null)"; }

// A text cut to the longest kept; false when the state ended before it.
bool ReadText(FieldReader& in, std::string& out) {
  if (!in.HasUnreadBits()) return false;
  char text[GeneralItem::kMaxTextLength + 1];
  in.String(text, static_cast<int32_t>(sizeof text), kTextContext);
  out = text;
  return true;
}

}  // namespace

GeneralItem::GeneralItem(int32_t type, const ParameterMap& params) : GenericInventoryItem(type, params) { ShowTexts(); }

// The prototype's data, own texts and price are not copied, so a clone starts without them, and
// ShowTexts clears the display texts the base constructor did copy. Unstack puts them back
// afterwards.
GeneralItem::GeneralItem(const GeneralItem& prototype) : GenericInventoryItem(prototype) { ShowTexts(); }

InventoryItemHandle CreateGeneralItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new GeneralItem(type, params));
}

void GeneralItem::Clone(InventoryItemHandle& out) { out.Reset(new GeneralItem(*this)); }

// ReloadLiveItems reaches this item too; reading the definition here would overwrite the texts,
// volume and mass that SetState stored. The base constructor calls its own version by name, so
// volume and mass are still read once at creation.
void GeneralItem::LoadParameters(const ParameterMap&) {}

void GeneralItem::ShowTexts() {
  name = m_name;
  desc = m_desc;
  longDesc = m_longDesc;
  icon = m_icon;
}

int GeneralItem::Do(int command, ItemArg first, ItemArg second) {
  ItemText* target = nullptr;
  switch (command) {
    case ITEM_GET_DATA:
      // Answers 1 even when there is no data, and the pointer written is then null; the base's
      // text commands answer 0 in that case.
      if (const char** out = first.AsPointer<const char*>()) *out = m_data.Get();
      return 1;
    case ITEM_SET_DATA: {
      const char* text = first.AsPointer<const char>();
      const char* held = m_data.Get();
      // ITEM_GET_DATA hands out a pointer into m_data, so an equal text is not stored again and
      // such a pointer stays good. Null is ignored: the data cannot be cleared this way.
      if (text && !(held && std::strcmp(held, text) == 0)) m_data.Set(text);
      return 1;
    }
    case ITEM_SET_NAME:
      target = &m_name;
      break;
    case ITEM_SET_DESC:
      target = &m_desc;
      break;
    case ITEM_SET_LONG_DESC:
      target = &m_longDesc;
      break;
    case ITEM_SET_ICON:
      target = &m_icon;
      break;
    case ITEM_GET_PRICE:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = m_price;
      return 1;
    case ITEM_SET_PRICE:
      m_price = static_cast<int32_t>(first.AsInteger());
      return 1;
    default:
      return GenericInventoryItem::Do(command, first, second);
  }
  // Unlike the data, these texts are cleared by a null argument.
  target->Set(first.AsPointer<const char>());
  ShowTexts();
  return 1;
}

void GeneralItem::SetState(EncodeBuffer* reader) {
  if (!reader) return;
  // Read whole first: a state cut short changes nothing.
  FieldReader in(*reader);
  // Filled in the order GetState writes: data, name, description, long description, icon.
  std::string texts[5];
  for (std::string& text : texts) {
    if (!ReadText(in, text)) {
      LogPrintfHeld(HeldObjectLines(), g_game_log, kGeneralItemStateCut, "%s", kGeneralItemStateCut);
      return;
    }
  }
  uint32_t price = 0, itemVolume = 0;
  // The last test stands in for the mass, whose read returns the value itself and so has no result
  // to check.
  if (!in.Int(price, kNumberContext) || !in.Int(itemVolume, kNumberContext) || !in.HasUnreadBits()) {
    LogPrintfHeld(HeldObjectLines(), g_game_log, kGeneralItemStateCut, "%s", kGeneralItemStateCut);
    return;
  }
  const float itemMass = in.Float(kMassContext);
  m_data.Set(texts[0].c_str());
  m_name.Set(texts[1].c_str());
  m_desc.Set(texts[2].c_str());
  m_longDesc.Set(texts[3].c_str());
  m_icon.Set(texts[4].c_str());
  ShowTexts();
  // Undoes the cast in GetState: a price of -5 becomes 4294967291 there and -5 again here.
  m_price = static_cast<int32_t>(price);
  volume = itemVolume;
  mass = itemMass;
}

void GeneralItem::GetState(EncodeBuffer* writer) {
  if (!writer) return;
  FieldWriter out(*writer);
  out.String(m_data.Get(), kTextContext);
  out.String(OrEmpty(m_name.Get()), kTextContext);
  out.String(OrEmpty(m_desc.Get()), kTextContext);
  out.String(OrEmpty(m_longDesc.Get()), kTextContext);
  out.String(OrEmpty(m_icon.Get()), kTextContext);
  out.Int(static_cast<uint32_t>(m_price), kNumberContext);
  out.Int(volume, kNumberContext);
  out.Float(mass, kMassContext);
}

uint32_t GeneralItem::Stack(InventoryItemHandle other, uint32_t n) {
  auto* item = dynamic_cast<GeneralItem*>(other.Get());
  // Long description, icon, price and volume are not compared; the merged stack keeps this item's.
  // The base goes on to refuse the item itself and one from another container.
  const bool same = item && item->typeId == typeId && item->kind == kind &&
                    item->definitionNumber == definitionNumber && item->mass == mass &&
                    std::strcmp(OrNull(item->m_data.Get()), OrNull(m_data.Get())) == 0 &&
                    std::strcmp(OrEmpty(item->m_name.Get()), OrEmpty(m_name.Get())) == 0 &&
                    std::strcmp(OrEmpty(item->m_desc.Get()), OrEmpty(m_desc.Get())) == 0;
  if (!same) {
    other.Release();
    return 0;
  }
  return GenericInventoryItem::Stack(std::move(other), n);
}

InventoryItemHandle GeneralItem::Unstack(uint32_t n) {
  // The base splits through the virtual Clone, so the new item is a GeneralItem and understands
  // the set commands below.
  InventoryItemHandle split = GenericInventoryItem::Unstack(n);
  if (!split) return split;
  const std::pair<int, const ItemText*> texts[] = {{ITEM_SET_DATA, &m_data},
                                                   {ITEM_SET_NAME, &m_name},
                                                   {ITEM_SET_DESC, &m_desc},
                                                   {ITEM_SET_LONG_DESC, &m_longDesc},
                                                   {ITEM_SET_ICON, &m_icon}};
  for (const auto& [command, text] : texts) {
    // An absent text needs no command, since the new item starts without it.
    if (text->Get()) split->Do(command, text->Get(), {});
  }
  split->Do(ITEM_SET_PRICE, m_price, {});
  return split;
}
