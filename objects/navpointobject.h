#pragma once
// A navigation point: a marker in space that the HUD and the navigation map
// show with a radar blip, a HUD icon, a radius and a label. It has no mesh,
// no collision shape and no mass; the server may change all four values
// through its state.
//
// Its state adds the blip and the icon (context 0 each), the radius
// (context 20) and the label (context 5, cut at 255 characters when read)
// to the networked object's.
#include <cstdint>
#include <memory>

#include "objects/oeobject.h"

class NavPointObject : public OEObject {
 public:
  explicit NavPointObject(const ParameterMap& params);

  // The label is not copied; the radius stays the prototype's until the
  // first state arrives.
  Object* Clone() override;
  void WriteState(EncodeBuffer* buffer) override;
  // A state cut short before the label leaves the label as it was.
  void ReadState(EncodeBuffer* buffer) override;
  // Answers only the commands of the table below; every other is false.
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;

  // The label, or null.
  const char* Label() const { return m_label.get(); }
  // Null frees the label; an equal text changes nothing; a text that fits
  // in the label's length is copied over it, else a new copy is made.
  void SetLabel(const char* text);

  int32_t m_radarBlip = -1;
  int32_t m_hudIcon = 0;
  std::unique_ptr<char[]> m_label;
  float m_radius = 0;

 protected:
  NavPointObject(const NavPointObject& prototype);

 private:
  void ReadParameters(const ParameterMap& params);
  void MakeMassless();
};

enum NavPointCommand : int {
  kNavSetLabel = 4,
  kNavGetLabel = 5,
  kNavGetRadarBlip = 84,
  kNavSetRadarBlip = 85,
  kNavGetHudIcon = 88,
  kNavSetHudIcon = 89,
  kNavGetRadius = 90,  // the raw 32 bits
  kNavSetRadius = 91,
  kNavGetJumpPreventionRange = 121,
};
