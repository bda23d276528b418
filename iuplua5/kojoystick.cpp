// The control class "joystick": the axis calibrator under a toolkit
// element; its four limits, centre and raw value as attributes.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "iup/icpi.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/konative.h"
#include "iuplua5/gkiupjoystick.h"
#include "iuplua5/iupcontrols.h"

namespace kojoystick {

constexpr const char* kRecordName = JoystickLink::kRecordName;

JoystickLink* Link(Ihandle* e) { return koControlRecordOf<JoystickLink>(e); }




int SetNaturalSize(Ihandle* e) {
  koControlNaturalSize(e, 128, 128);
  return 0;
}

// The stored value a name stands for, null for other names.
float* Slot(GKiupJoystickCalibrator& w, std::string_view n, bool readable) {
  if (n == "LEFTSAT") return &w.leftSat;
  if (n == "RIGHTSAT") return &w.rightSat;
  if (n == "LEFTDEAD") return &w.leftDead;
  if (n == "RIGHTDEAD") return &w.rightDead;
  // The centre and the raw value are only written here; reads go to the
  // native getter.
  if (readable) return nullptr;
  if (n == "CENTER") return &w.centre;
  if (n == "RAWVALUE") return &w.raw;
  return nullptr;
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, name, kRecordName)) return;
  JoystickLink* link = Link(e);
  if (float* slot = link && value ? Slot(*link->widget, name, false) : nullptr) {
    *slot = static_cast<float>(std::strtod(value, nullptr));
    return;
  }
  koSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  JoystickLink* link = Link(e);
  if (const float* slot = link ? Slot(*link->widget, name, true) : nullptr) {
    std::snprintf(link->number, sizeof link->number, "%d", GKiupJoystickCalibrator::Whole(*slot));
    return link->number;
  }
  return koGetAttribute(e, name);
}

}  // namespace kojoystick

void IupJoystickOpen() {
  Iclass* iclass = iupCpiCreateNewClass("joystick", nullptr);
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &koLinkedCreate<JoystickLink, GKiupJoystickCalibrator>);
  iupCpiSetClassMethod(iclass, "DESTROY", &koLinkedDestroy<JoystickLink>);
  iupCpiSetClassMethod(iclass, "MAP", &koLinkedMap<JoystickLink>);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &kojoystick::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &koControlStoreCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &koControlPlaceNative);
  iupCpiSetClassMethod(iclass, "SETATTR", &kojoystick::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &kojoystick::GetAttr);
}
