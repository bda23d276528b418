#pragma once
// The atmosphere of a background planet: two vertex-coloured shells, one at
// the planet's radius and a band just outside the atmosphere turned toward
// the camera, coloured once at load by single scattering of the
// background's first light (a Rayleigh term tinted by three wavelengths
// from the element's colour, and a Mie term).
#include <cstdint>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class AtmosphereMesh;
class FXMaterial;
class OpticalDepthTable;
struct GKPrimitive;
struct SuperMaterial;

class PlanetAtmosphere : public GKObject {
 public:
  // rings and segments (of the inner shell) are clamped to 3..255.
  PlanetAtmosphere(const Float3& colour, float innerradius, float outerradius, int32_t rings, int32_t segments);
  PlanetAtmosphere(const PlanetAtmosphere&) = delete;
  PlanetAtmosphere& operator=(const PlanetAtmosphere&) = delete;
  ~PlanetAtmosphere() override;

  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  // Pass 0 only, both shells' translucent parts.
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL*) override {}
  // The background list whatever the list.
  void Post(int list) override;
  void Unpost(int list) override;

  // The planet centre's offset from the eye; builds the outer shell for it.
  void SetPosition(const Float3& offset);
  // The inner shell's orientation; the outer shell turns its +Y toward the
  // offset.
  void SetOrientation(const Quat& q);
  // Colours both shells for m_sunpos and m_suncolor and makes the meshes.
  void ComputeColours();

  // The scattered colour of a vertex in a shell's frame, for the camera at
  // camera (in that frame) and the light direction m_lightdir.
  Float3 ScatteredColour(const Float3& vertex, const Float3& camera, const OpticalDepthTable& table) const;

  int32_t m_samples = 4;
  float m_kr = 0.0025f;
  float m_kr4pi = 0.031415928f;
  float m_km = 0.0025f;
  float m_km4pi = 0.031415928f;
  float m_esun = 7.5f;
  float m_g = -0.75f;
  float m_innerradius = 0;
  float m_outerradius = 0;
  float m_scale = 0;
  Float3 m_wavelength;
  Float3 m_wavelength4;
  float m_rayleighheight = 0.25f;
  float m_mieheight = 0.1f;
  Float3 m_lightdir;
  Float3 m_offset;
  Quat m_innerorientation;
  Quat m_outerorientation;
  FXMaterial* m_innerfxmat = nullptr;
  FXMaterial* m_outerfxmat = nullptr;
  GKPrimitive* m_innerprim = nullptr;
  GKPrimitive* m_outerprim = nullptr;
  AtmosphereMesh* m_innermesh = nullptr;
  AtmosphereMesh* m_outermesh = nullptr;
  Float3 m_sunpos;
  Float3 m_suncolor;
  Float3 m_color;
  uint8_t m_computed = 0;

 private:
  // Colours one shell's primitive for its orientation.
  void ColourShell(GKPrimitive* prim, const Quat& orientation, const OpticalDepthTable& table);
  // The named plain materials while the primitives are not yet in their
  // meshes (one reference each); null with an effect material.
  SuperMaterial* m_innerplain = nullptr;
  SuperMaterial* m_outerplain = nullptr;
  bool m_primsInMeshes = false;
};

// The outer shell: 20 rings of 100 vertices from latitude lat0 to 19/20 of
// the way to lat1, at that radius, with 11400 indices.
GKPrimitive* MakeAtmosphereShell(float lat0, float lat1, float radius);
