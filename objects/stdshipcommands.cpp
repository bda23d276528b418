// The ship's object commands: what the client shell, the HUD, the scripts
// and the equipment read and change through Do.
#include <algorithm>

#include "objects/addon.h"
#include "objects/commanddata.h"
#include "objects/stdship.h"

// Answers the object commands that other code sends to the ship by number, with one untyped data
// pointer whose meaning depends on the command. The first switch holds commands that need no data
// or read null as "off"; past it, null data goes to StdObject, so the second switch can
// dereference freely. Getters write a value or a pointer to the ship's own members into data, and
// such a pointer is good only while the ship lives. Setters of networked state queue a state
// update. Numbers the ship does not know fall through to StdObject::Do.
bool StdShip::Do(int command, void* data) {
  AddOn* engine = EngineAddOn();
  // Commands that take no data, or read only whether it is null.
  switch (command) {
    case kShipShow:
      // Null data hides the ship. The shield mesh and damage effects are taken off first; on
      // showing, only the effects that the present hull level calls for come back.
      if (!data) {
        HideShield();
        DetachDamageEffects();
      } else {
        UpdateDamageEffects();
      }
      StdObject::Do(kCmdShow, data);
      if (engine) engine->SetValue(ADDON_EXHAUST_VISIBLE, data);
      return true;
    case kShipDestroy:
      if (valid) {
        // The extra reference keeps the ship alive until this case is done, since the explosion
        // may drop the one the world holds.
        AddRef();
        QueueStateUpdate();
        DestroyShip();
        Release();
      }
      return true;
    case kShipSetTarget:
      // An exploded ship takes no new target, yet the command still counts as handled.
      if (!exploded) SetTarget(static_cast<Object*>(data));
      return true;
    case kShipStartScan: {
      if (data) {
        const float* at = static_cast<const float*>(data);
        const Float3 point{at[0], at[1], at[2]};
        StartScan(&point);
      } else {
        StartScan(nullptr);
      }
      // The flag is set whether or not a sweep was already running, and the queued update carries
      // the change to the other clients.
      m_scanning = 1;
      QueueStateUpdate();
      return true;
    }
    case kShipStopScan:
      m_scanning = 0;
      QueueStateUpdate();
      return true;
    case kShipIsShip:
      return true;
    case kShipEngineOff:
      if (!engine) return true;
      // Non-null data switches the engine off, null switches it on again. Switching on enables the
      // sound and fires the engine rather than setting the exhaust directly.
      if (data) {
        engine->SetValue(ADDON_SOUND_ENABLED, nullptr);
        engine->SetValue(ADDON_EXHAUST_VISIBLE, nullptr);
      } else {
        int32_t on = 1;
        engine->SetValue(ADDON_SOUND_ENABLED, &on);
        engine->Fire(0, {}, this);
      }
      return true;
    default:
      break;
  }

  // The rest read or write through data.
  if (!data) return command == kShipGetControls ? false : StdObject::Do(command, data);
  switch (command) {
    case kShipGetControls:
      CommandData<ShipControls*>(data) = &m_controls;
      // The answer is false even though the pointer has been written, so a caller must look at the
      // pointer and not at the result.
      return false;
    case kShipSetControls:
      m_controls = CommandData<const ShipControls>(data);
      // The engine is handed the ship's own copy, not the caller's, whose storage may end after
      // this call.
      if (engine) engine->SetValue(ADDON_CONTROLS, &m_controls);
      return true;
    case kShipGetHitPoints:
      CommandData<int32_t>(data) = m_hitPoints;
      return true;
    case kShipGetDamage:
      CommandData<ShipDamage*>(data) = &m_damageState;
      return true;
    case kShipGetDamageModifiers:
      CommandData<float*>(data) = m_damageModifiers;
      return true;
    case kShipApplyDamage:
      // ApplyDamage does not test for an exploded ship itself, so its callers do.
      if (!exploded) ApplyDamage(CommandData<const DamageRecord>(data));
      return true;
    case kShipGetSpeed:
      CommandData<float>(data) = m_speed;
      return true;
    case kShipGetEnergyInfo: {
      ShipEnergyInfo& info = CommandData<ShipEnergyInfo>(data);
      float increase = 0, capacity = 0;
      PowerCellLimits(increase, capacity);
      info.ports = &m_ports;
      info.energy = m_energy;
      // Without power cells the capacity is 0, and the fraction is then 0 instead of a division by
      // zero.
      info.energyFraction = capacity != 0 ? m_energy / capacity : 0;
      info.rechargeRate = increase;
      info.capacity = capacity;
      return true;
    }
    case kShipDrainEnergy: {
      const float amount = CommandData<const float>(data);
      // Written as a negated comparison so that a NaN amount is refused too. The drain is all or
      // nothing: with 40 energy, asking for 50 answers false and leaves 40.
      if (!(amount <= m_energy)) return false;
      m_energy -= amount;
      return true;
    }
    case kShipGetMaxSpeed:
      CommandData<float>(data) = engine ? engine->GetValue(ADDON_MAX_SPEED) : 0;
      return true;
    case kShipGetPorts:
      CommandData<ShipPortList*>(data) = &m_ports;
      return true;
    case kShipGetExhaustPoints:
      CommandData<std::vector<ExhaustPoint>*>(data) = &m_exhaustPoints;
      return true;
    case kShipGetInactivePortNodes:
      CommandData<std::vector<const MeshAttachment*>*>(data) = &m_inactivePortNodes;
      return true;
    case kShipGetTarget:
      CommandData<Object*>(data) = m_target;
      return true;
    case kShipGetLastAttackerOwner:
      CommandData<uint16_t>(data) = m_lastAttackerOwner;
      return true;
    case kShipSetLastAttacker: {
      const ObjectKey key = CommandData<const ObjectKey>(data);
      m_lastAttackerOwner = KeyOwner(key);
      Object* attacker = g_object_engine ? g_object_engine->GetObjectByID(key) : nullptr;
      // Only the low 15 bits of the class id are kept, which is why the getter below can hand the
      // class out as 16 bits. An attacker that cannot be found gives class 0.
      m_lastAttackerClass = attacker ? static_cast<int32_t>(static_cast<uint32_t>(attacker->classId) & 0x7FFF) : 0;
      return true;
    }
    case kShipGetLastAttackerClass:
      CommandData<uint16_t>(data) = static_cast<uint16_t>(m_lastAttackerClass);
      return true;
    case kShipSetDamage:
      m_damageState = CommandData<const ShipDamage>(data);
      // Held across the explosion, because the damage effects are still updated on this object
      // afterwards.
      AddRef();
      if (valid) {
        if (m_damageState.hull == 0) DestroyShip();
        QueueStateUpdate();
      }
      UpdateDamageEffects();
      Release();
      return true;
    case kShipSetInvulnerable:
      m_invulnerableTime = CommandData<const float>(data);
      return true;
    case kShipGetInvulnerable:
      CommandData<float>(data) = m_invulnerableTime;
      return true;
    case kShipSetColor:
      SetColor(CommandData<const int32_t>(data));
      return true;
    case kShipGetColor:
      CommandData<int32_t>(data) = m_colorIndex;
      return true;
    case kShipSetShield: {
      // The inner max keeps the upper bound at 0 or more, as std::clamp needs its bounds in order.
      // With a maximum of 200, a request for 250 gives 200 and one for -5 gives 0.
      const int32_t strength = std::clamp(CommandData<const int32_t>(data), 0, std::max(m_shieldMaxStrength, 0));
      // Compared before the new strength is stored: only a loss flashes the mesh, a gain does not.
      if (strength < m_shieldStrength) FlashShield();
      if (strength != m_shieldStrength) {
        m_shieldStrength = strength;
        QueueStateUpdate();
      }
      return true;
    }
    case kShipGetShield:
      CommandData<int32_t>(data) = m_shieldStrength;
      return true;
    case kShipSetShieldMax:
      m_shieldMaxStrength = std::max(0, CommandData<const int32_t>(data));
      // Lowering the maximum cuts the present strength with it; raising it adds no strength.
      m_shieldStrength = std::min(m_shieldStrength, m_shieldMaxStrength);
      return true;
    case kShipGetShieldMax:
      CommandData<int32_t>(data) = m_shieldMaxStrength;
      return true;
    case kShipSetShieldRate:
      m_shieldRegenRate = std::max(0, CommandData<const int32_t>(data));
      return true;
    case kShipGetShieldRate:
      CommandData<int32_t>(data) = m_shieldRegenRate;
      return true;
    case kShipGetStoredKey:
      CommandData<int32_t>(data) = m_storedKey;
      return true;
    case kShipSetStoredKey:
      m_storedKey = CommandData<const int32_t>(data);
      return true;
    case kShipGetTurbo:
      CommandData<float>(data) = engine ? engine->GetValue(ADDON_TURBO) : 0;
      return true;
    case kShipGetStoredFlag:
      CommandData<int32_t>(data) = m_storedFlag;
      return true;
    case kShipSetStoredFlag:
      m_storedFlag = CommandData<const int32_t>(data);
      return true;
    default:
      return StdObject::Do(command, data);
  }
}
