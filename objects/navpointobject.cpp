/*
 * Keeps a massless marker with a radar blip, a HUD icon, a radius and an optional label. The
 * parameters fill the first three, Do reads and changes all four by command, and WriteState and
 * ReadState carry them after the base state. Clone makes the points that enter the registry; one
 * built from parameters alone is not entered here.
 */
#include "objects/navpointobject.h"

#include <cstring>

#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {
constexpr int kValueContext = 0;
constexpr int kRadiusContext = 20;
constexpr int kLabelContext = 5;
constexpr int32_t kLabelBuffer = 256;
// What a standard object would answer for command 121.
constexpr float kJumpPreventionRange = 3000;
}  // namespace

NavPointObject::NavPointObject(const ParameterMap& params) {
  ReadParameters(params);
  MakeMassless();
}

// The label is not copied, so a new point has none until a command or a received state sets it.
// The mass is cleared again after the base copy, whatever that has set.
NavPointObject::NavPointObject(const NavPointObject& prototype)
    : OEObject(prototype),
      m_radarBlip(prototype.m_radarBlip),
      m_hudIcon(prototype.m_hudIcon),
      m_radius(prototype.m_radius) {
  MakeMassless();
  EnterRegistry(static_cast<uint32_t>(classId));
}

Object* NavPointObject::Clone() { return new NavPointObject(*this); }

void NavPointObject::MakeMassless() {
  shapeKind = 0;
  model = nullptr;
  dynamic = 0;
  baseMass = 0;
  mass = 0;
  // An inverse mass of 0 means that forces give no acceleration, so no code has to divide by the
  // zero mass.
  inverseMass = 0;
  centreOfMass = {};
  localInverseInertia = Matrix3{};
}

void NavPointObject::ReadParameters(const ParameterMap& params) {
  m_radarBlip = params.GetInt("RadarBlip", -1);
  m_hudIcon = params.GetInt("HUDicon", 0);
  m_radius = params.GetFloat("radius", 0);
}

void NavPointObject::LoadParameters(const ParameterMap& params) {
  OEObject::LoadParameters(params);
  ReadParameters(params);
}

void NavPointObject::SetLabel(const char* text) {
  if (!text) {
    m_label.reset();
    return;
  }
  const size_t length = std::strlen(text);
  if (m_label) {
    if (std::strcmp(m_label.get(), text) == 0) return;
    // The buffer is at least as long as the text it holds, so a text that is no longer fits in
    // place. The comparison uses the present text, not the size allocated: after "Alpha" becomes
    // "Bob", setting "Alpha" again allocates anew.
    if (length <= std::strlen(m_label.get())) {
      std::memcpy(m_label.get(), text, length + 1);
      return;
    }
  }
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  m_label = std::move(copy);
}

bool NavPointObject::Do(int command, void* data) {
  // Only the label command accepts null, which removes the label; the others read or write through
  // the pointer.
  if (!data && command != kNavSetLabel) return false;
  switch (command) {
    case kNavSetLabel:
      SetLabel(static_cast<const char*>(data));
      return true;
    case kNavGetLabel:
      *static_cast<const char**>(data) = m_label ? m_label.get() : "";
      return true;
    case kNavGetRadarBlip:
      *static_cast<int32_t*>(data) = m_radarBlip;
      return true;
    case kNavSetRadarBlip:
      m_radarBlip = *static_cast<const int32_t*>(data);
      return true;
    case kNavGetHudIcon:
      *static_cast<int32_t*>(data) = m_hudIcon;
      return true;
    case kNavSetHudIcon:
      m_hudIcon = *static_cast<const int32_t*>(data);
      return true;
    case kNavGetRadius:
      std::memcpy(data, &m_radius, sizeof m_radius);
      return true;
    case kNavSetRadius:
      std::memcpy(&m_radius, data, sizeof m_radius);
      return true;
    case kNavGetJumpPreventionRange:
      *static_cast<float*>(data) = kJumpPreventionRange;
      return true;
    default:
      return false;
  }
}

void NavPointObject::WriteState(EncodeBuffer* buffer) {
  WGAFObject::WriteState(buffer);
  if (!buffer) return;
  FieldWriter out(*buffer);
  // ReadState has to take the fields in this order with the same contexts. The casts keep negative
  // values: a blip of -1 goes out as 4294967295 and is cast back to -1.
  out.Int(static_cast<uint32_t>(m_radarBlip), kValueContext);
  out.Int(static_cast<uint32_t>(m_hudIcon), kValueContext);
  out.Float(m_radius, kRadiusContext);
  out.String(m_label ? m_label.get() : "", kLabelContext);
}

void NavPointObject::ReadState(EncodeBuffer* buffer) {
  WGAFObject::ReadState(buffer);
  if (!buffer) return;
  FieldReader in(*buffer);
  uint32_t value = 0;
  // A value that can't be read leaves the old one in place.
  if (in.Int(value, kValueContext)) m_radarBlip = static_cast<int32_t>(value);
  if (in.Int(value, kValueContext)) m_hudIcon = static_cast<int32_t>(value);
  m_radius = in.Float(kRadiusContext);
  // The label is optional in the state: when the data ends here, the present label stays.
  if (!in.HasUnreadBits()) return;
  char text[kLabelBuffer] = {};
  in.String(text, kLabelBuffer, kLabelContext);
  // An empty text gives no label to a point without one.
  if (!m_label && text[0] == '\0') return;
  SetLabel(text);
}
