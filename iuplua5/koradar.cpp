// The control class "radar": the radar widget under a toolkit element; its
// background, blip looks, drawing mode and arrow set by attributes.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "iup/icpi.h"
#include "iup/istr.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/konative.h"
#include "iuplua5/gkiupradar.h"
#include "iuplua5/iupcontrols.h"

namespace koradar {

// Runs the radar widget as a toolkit element, with a link record joining the two. Create adds to
// the shared helper by making the widget the element's native at once; mapping, placing and
// destroying use the shared helpers. SetAttr tries whole names first, then names that end in a
// blip type number, and leaves the rest to the element's store.
constexpr const char* kRecordName = RadarLink::kRecordName;

RadarLink* Link(Ihandle* e) { return koControlRecordOf<RadarLink>(e); }

// The widget is the element's native from the start.
Ihandle* Create(Iclass* iclass, Ihandle** children) {
  Ihandle* e = koLinkedCreate<RadarLink, GKiupRadar>(iclass, children);
  if (RadarLink* link = Link(e)) e->native = link->widget;
  return e;
}




int SetNaturalSize(Ihandle* e) {
  koControlNaturalSize(e, 128, 128);
  // 3 sets both low bits, whatever size was worked out; the navmap sets the same bits one by one
  // for sides that took its default.
  return 3;
}

int32_t ModeOf(std::string_view v) {
  // The index of a word is the mode number handed to SetMode, so the order must agree with the
  // widget's modes: "3D" gives 3. A word not listed gives kFront.
  static constexpr std::string_view kNames[] = {"FRONT", "BACK", "WRAPAROUND", "3D", "ARROW", "LEADOFF"};
  // The bound must equal the number of words in the table.
  for (int32_t i = 0; i < 6; ++i)
    if (v == kNames[i]) return i;
  return GKiupRadar::kFront;
}

// The type number after a per-type name; false when the name is not that
// one or no number follows it.
bool TypeAfter(const char* name, const char* prefix, int32_t& type) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) != 0) return false;
  int value = 0;
  // "BLIPSIZE7" with the prefix "BLIPSIZE" leaves "7" and gives type 7. On failure type keeps its
  // old value.
  if (!iupStrLeadingInt(name + n, &value, nullptr)) return false;
  type = value;
  return true;
}

float Number(const char* value) { return static_cast<float>(std::strtod(value, nullptr)); }

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, name, kRecordName)) return;
  RadarLink* link = Link(e);
  if (!link) return;
  GKiupRadar& radar = *link->widget;
  const std::string_view n = name;
  int32_t type = 0;
  float uv[4];
  if (n == "IMAGE") {
    radar.SetProperty(WNDPROP_IMAGE, &value);
  } else if (n == "IMAGEOVER") {
    radar.SetOverTexture(value);
  } else if (n == "COLOROVER") {
    koParseColor(radar.overColour, value);
  } else if (n == "BLIPSCALE") {
    // A null value keeps the present scale; PORTID, ARROWSIZE and the blip sizes do the same.
    if (value) radar.blipScale = Number(value);
  } else if (n == "TYPE") {
    radar.SetMode(ModeOf(value ? value : ""));
  } else if (n == "BGCOLOR") {
    koSetBackgroundColor(&radar, value);
  } else if (n == "PORTID") {
    if (value) radar.portId = koControlNumber(value);
  } else if (n == "UV") {
    // uv is filled by the parse, so it may be used only when that succeeds; otherwise the texture
    // rectangle stays.
    if (koParseUV(value, uv)) radar.SetTextureRect(uv[0], uv[1], uv[2], uv[3]);
  } else if (n == "ARROWSIZE") {
    if (value) radar.arrowSize = Number(value);
  } else if (TypeAfter(name, "BLIPCOLOR", type)) {
    // A per-type name without a number fails its test and falls through to the element's store
    // like an unknown name.
    radar.SetBlipColour(type, value);
  } else if (TypeAfter(name, "BLIPSIZE", type)) {
    if (value) radar.SetBlipSize(type, Number(value));
  } else if (TypeAfter(name, "BLIPTEXTURE", type)) {
    radar.SetBlipTexture(type, value);
  } else {
    koSetAttribute(e, name, value);
  }
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  // Answered from a constant without looking at the element. The cast merely fits the return type:
  // callers must not write to the text.
  if (std::string_view(name) == "HASCOLOROVER") return const_cast<char*>("YES");
  return koGetAttribute(e, name);
}

}  // namespace koradar

void IupRadarOpen() {
  Iclass* iclass = iupCpiCreateNewClass("radar", nullptr);
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &koradar::Create);
  // Destroy and Map must name the same link type that Create uses, since the record is looked up
  // by it.
  iupCpiSetClassMethod(iclass, "DESTROY", &koLinkedDestroy<RadarLink>);
  iupCpiSetClassMethod(iclass, "MAP", &koLinkedMap<RadarLink>);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &koradar::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &koControlStoreCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &koControlPlaceNative);
  iupCpiSetClassMethod(iclass, "SETATTR", &koradar::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &koradar::GetAttr);
}
