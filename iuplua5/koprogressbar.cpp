// The control class "progressbar": the engine's progress bar under a
// toolkit element, its values, textures, part colours and looks set by
// attributes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gk/widgets/gkprogressbar.h"
#include "iup/icpi.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/komap.h"
#include "iup/konative.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/kocontrol.h"

namespace koprogressbar {

constexpr char kRecordName[] = "DATA";

// The bar is the element's record: a small holder tags it for the lookup.
struct BarRecord : KoControlRecord {
  static constexpr char kKind[] = "progressbar";
  GKProgressbar* bar = nullptr;
};

GKProgressbar* Bar(Ihandle* e) {
  BarRecord* record = koControlRecordOf<BarRecord>(e);
  return record ? record->bar : nullptr;
}

// An empty range gives the empty bar instead of an infinite factor.
float InverseRange(float minimum, float maximum) { return maximum == minimum ? 0.0f : 1.0f / (maximum - minimum); }

Ihandle* Create(Iclass*, Ihandle**) {
  Ihandle* e = IupCreate(USER_, nullptr);
  if (!e) return nullptr;
  auto* record = new BarRecord;
  record->kind = BarRecord::kKind;
  record->bar = new GKProgressbar;
  koControlAttach(e, kRecordName, record);
  // Scripts and tools read the bar itself under the name.
  iupTableSet(e->env, kRecordName, record->bar, IUP_STORE_POINTER);
  return e;
}

void Destroy(Ihandle* e) {
  BarRecord* record = koControlRecordOf<BarRecord>(e);
  if (!record) return;
  // The bar raises nothing of its own, but it goes as every control's
  // widget goes.
  koControlDisposeWidget(record->bar);
  delete record;
  koControlDetach(e, kRecordName);
  e->native = nullptr;
}

int Map(Ihandle* e, Ihandle* parent) {
  GKProgressbar* bar = Bar(e);
  if (!bar) return 0;
  koControlAttachWidget(e, parent, bar);
  if (koGetBooleanAttribute(e, "ACTIVE") == 0) bar->Disable(true);
  return 0;
}

int SetNaturalSize(Ihandle* e) {
  koControlNaturalSize(e, 1, 1);
  if (e->naturalw < 1) e->naturalw = 1;
  if (e->naturalh < 1) e->naturalh = 1;
  return 0;
}

float Number(const char* value) { return static_cast<float>(std::strtod(value, nullptr)); }

// Four numbers, true only when all four read.
bool FourNumbers(const char* value, float out[4]) {
  return value && std::sscanf(value, "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]) == 4;
}

// The part a colour name selects, -1 when it is none of them.
int ColourPart(std::string_view name) {
  if (name == "LOWERCOLOR") return 1;
  if (name == "MIDDLEABOVECOLOR") return 2;
  if (name == "MIDDLEBELOWCOLOR") return 3;
  if (name == "UPPERCOLOR") return 0;
  return -1;
}

// Names that need a value; false when the name is none of them.
bool SetValued(GKProgressbar& bar, std::string_view n, const char* value) {
  if (n == "VALUE" || n == "ALTVALUE") {
    float& slot = n == "VALUE" ? bar.value : bar.value2;
    const float v = Number(value);
    if (v != slot) {
      slot = v;
      bar.needsLayout = 1;
    }
    return true;
  }
  if (n == "MINVALUE" || n == "MAXVALUE") {
    (n == "MINVALUE" ? bar.minimum : bar.maximum) = Number(value);
    bar.rangeFactor = InverseRange(bar.minimum, bar.maximum);
    bar.needsLayout = 1;
    return true;
  }
  return false;
}

bool SetTexture(GKProgressbar& bar, std::string_view n, const char* value) {
  if (n == "LOWERTEXTURE")
    bar.SetImage(1, value);
  else if (n == "MIDDLETEXTURE")
    bar.SetFillImage(value);
  else if (n == "MIDDLEABOVETEXTURE")
    bar.SetImage(2, value);
  else if (n == "MIDDLEBELOWTEXTURE")
    bar.SetImage(3, value);
  else if (n == "UPPERTEXTURE")
    bar.SetImage(0, value);
  else
    return false;
  return true;
}

bool SetLook(GKProgressbar& bar, std::string_view n, const char* value) {
  if (const int part = ColourPart(n); part >= 0) {
    bar.selectedPart = part;
    koSetBackgroundColor(&bar, value);
    bar.selectedPart = -1;
    return true;
  }
  float four[4];
  if (n == "UV" || n == "SEGMENTED") {
    if (!FourNumbers(value, four)) return true;
    if (n == "SEGMENTED") {
      bar.segmented = 1;
      std::memcpy(bar.slices, four, sizeof four);
    } else {
      std::memcpy(bar.texRect, four, sizeof four);
    }
    bar.needsLayout = 1;
    return true;
  }
  if (n == "TYPE" || n == "MODE") {
    const std::string_view v = value;
    const char* off = n == "TYPE" ? "HORIZONTAL" : "BINARY";
    const char* on = n == "TYPE" ? "VERTICAL" : "TRINARY";
    if (v != off && v != on) return true;
    (n == "TYPE" ? bar.vertical : bar.rangeMode) = v == on ? 1 : 0;
    bar.needsLayout = 1;
    return true;
  }
  return false;
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, name, kRecordName)) {
    if (GKProgressbar* bar = Bar(e)) iupTableSet(e->env, kRecordName, bar, IUP_STORE_POINTER);
    return;
  }
  GKProgressbar* bar = Bar(e);
  const std::string_view n = name;
  if (bar && value && SetValued(*bar, n, value)) return;
  if (bar && SetTexture(*bar, n, value)) return;
  if (bar && value && SetLook(*bar, n, value)) return;
  koSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  return koGetAttribute(e, name);
}

}  // namespace koprogressbar

void IupProgressbarOpen() {
  Iclass* iclass = iupCpiCreateNewClass("progressbar", nullptr);
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &koprogressbar::Create);
  iupCpiSetClassMethod(iclass, "DESTROY", &koprogressbar::Destroy);
  iupCpiSetClassMethod(iclass, "MAP", &koprogressbar::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &koprogressbar::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &koControlStoreCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &koControlPlaceNative);
  iupCpiSetClassMethod(iclass, "SETATTR", &koprogressbar::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &koprogressbar::GetAttr);
}
