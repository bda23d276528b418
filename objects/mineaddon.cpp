/*
 * Lays mines by counting them locally and reporting each one, without creating an object here.
 * Fire passes trigger 0 to Drop, which checks the refire time, the count and the energy in that
 * order before it sends the event. Update runs the refire time down, and SetValue is what fills
 * the count, which starts at 0.
 */
#include "objects/mineaddon.h"

#include <algorithm>

#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objects/addonshared.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMineValueContext = 0;
// Each drop lays one mine.
constexpr uint32_t kMinesPerDrop = 1;

void SendMineLaid(int32_t itemId, int32_t shotClass) {
  EventBuf event;
  BeginAddOnEvent(event, kMineLaidEvent);
  {
    FieldWriter out(event);
    out.Int(static_cast<uint32_t>(itemId), kMineValueContext);
    out.Int(kMinesPerDrop, kMineValueContext);
    out.Int(static_cast<uint32_t>(shotClass), kMineValueContext);
  }
  SendAddOnEvent(event);
}

}  // namespace

MineAddOn::MineAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {
  ReadParameters(params);
}

AddOn* MineAddOn::Clone() { return new MineAddOn(*this); }

void MineAddOn::LoadParameters(const ParameterMap& params) {
  AddOn::LoadParameters(params);
  ReadParameters(params);
}

void MineAddOn::ReadParameters(const ParameterMap& params) {
  m_energyUsage = params.GetFloat("EnergyUsage", 0.0f);
  m_maxMines = params.GetInt("MaxMines", 5);
  m_delay = params.GetFloat("Delay", 1.5f);
  const char* type = params.GetString("ObjectType", "PointyMissile");
  // The name is turned into a class id here and not again at a drop, so the object manager must
  // already know the definition. Otherwise the class stays unknown until the parameters are loaded
  // again.
  const ObjectDef* definition = g_object_manager ? g_object_manager->FindDefByName(type) : nullptr;
  m_shotClass = definition ? static_cast<int32_t>(definition->classId) : kUnknownClass;
}

void MineAddOn::Fire(int trigger, InventoryItemHandle item, Object* ship) {
  if (trigger == 0) Drop(item, ship);
}

void MineAddOn::Update(float seconds) { m_refireTime = std::max(m_refireTime - seconds, 0.0f); }

void MineAddOn::Drop(InventoryItemHandle item, Object* ship) {
  if (m_refireTime > 0) return;
  // Set before the checks that can fail, so a held trigger on an empty or unpowered layer gives
  // one message per delay and not one per step.
  m_refireTime = m_delay;
  if (m_mines < 1) {
    ShowLocalMessage(kOutOfMinesMessage);
    return;
  }
  if (!DrainEnergy(m_energyUsage, item, ship)) {
    ReportNoEnergy(m_shotClass, m_itemId, m_energyUsage);
    return;
  }
  --m_mines;
  SyncItemAmmo(item, m_itemId);
  // An unknown class goes as it is: the server judges it.
  SendMineLaid(m_itemId, m_shotClass);
}

float MineAddOn::GetValue(int code) {
  float value = 0;
  GetStoreValue(code, {m_mines, m_maxMines, m_delay, m_refireTime}, &value);
  return value;
}

void MineAddOn::SetValue(int code, void* data) {
  // The other codes read through the pointer; a reset needs no data.
  if (!data && code != ADDON_RESET) return;
  // A negative MaxMines counts as 0, because clamp needs a lower bound that is not above the upper
  // one. With 3 mines and a maximum of 5, adding 10 leaves 5.
  const int32_t most = std::max(m_maxMines, 0);
  switch (code) {
    case ADDON_AMMO:
      m_mines = std::clamp(*static_cast<int32_t*>(data), 0, most);
      break;
    case ADDON_ADD_AMMO:
      // Widened: a huge addition saturates instead of wrapping.
      m_mines = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_mines} + *static_cast<int32_t*>(data), 0, most));
      break;
    case ADDON_RESET:
      m_refireTime = 0;
      break;
    case ADDON_REFIRE_TIME:
      m_refireTime = *static_cast<float*>(data);
      break;
    default:
      break;
  }
}
