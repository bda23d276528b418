/*
 * Precomputes the glow around a background planet as vertex colours and draws it as two shells
 * centred on the planet. The constructor prepares wavelengths, materials and the inner sphere;
 * SetPosition shapes the outer band for the viewing distance, and SetOrientation then turns it
 * using that stored offset. ComputeColours comes last: it marches rays through both shells with a
 * shared depth table and gives the primitives to the meshes. From then on the colours and shapes
 * are fixed, and Render only places and draws them. Who owns the primitives and plain materials
 * depends on whether that handover has happened.
 */
#include "gk/scene/planetatmosphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/gkmalloc.h"
#include "gk/gkmatrix.h"
#include "gk/scene/bodyhelpers.h"
#include "gk/scene/gk3dobject.h"
#include "gk/scene/opticaldepth.h"
#include "gk/scene/starmesh.h"
#include "gk/supervisor/primshapes.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kShellRings = 20;
constexpr int kShellSegments = 100;

float Length(const Float3& v) { return std::sqrt(LengthSquared(v)); }

// Colours start at zero because ColourShell adds to them. An empty primitive gets no array, and
// ColourShell then skips it.
void AddColours(GKPrimitive* prim) {
  if (!prim || prim->count <= 0) return;
  prim->colours = static_cast<float*>(gkmalloc(static_cast<size_t>(prim->count) * 4 * sizeof(float)));
  std::memset(prim->colours, 0, static_cast<size_t>(prim->count) * 4 * sizeof(float));
}

// The effect material of a definition of that name, else the named plain
// material (one reference).
void ShellMaterial(const char* name, FXMaterial*& fx, SuperMaterial*& plain) {
  // At most one of the two outputs is set; the effect material wins.
  fx = nullptr;
  plain = nullptr;
  if (g_fxinfo && g_fxfactory) fx = g_fxfactory->GetMaterial(g_fxinfo->FindDefinition(name));
  if (!fx && g_supervisor) plain = g_supervisor->GetMaterial(name);
}

SuperMaterial* MaterialOf(FXMaterial* fx, SuperMaterial* plain) { return fx ? fx->GetSuperMaterial() : plain; }

void ReleasePlain(SuperMaterial*& material) {
  if (material && g_supervisor) g_supervisor->ReleaseMaterial(material);
  material = nullptr;
}

// The material is left to the caller: SetPosition carries it over to the new shell, and the
// destructor releases the plain ones separately.
void DeletePrim(GKPrimitive*& prim) {
  if (!prim) return;
  prim->FreeData();
  delete prim;
  prim = nullptr;
}

}  // namespace

GKPrimitive* MakeAtmosphereShell(float lat0, float lat1, float radius) {
  auto* p = new GKPrimitive;
  p->type = kPrimIndexedTriangleList;
  const int vertices = kShellRings * kShellSegments;
  const int indices = (kShellRings - 1) * kShellSegments * 6;
  p->count = vertices;
  p->positions = static_cast<float*>(gkmalloc(static_cast<size_t>(vertices) * 3 * sizeof(float)));
  p->indexCount = indices;
  p->indices = static_cast<uint16_t*>(gkmalloc(static_cast<size_t>(indices) * sizeof(uint16_t)));
  for (int k = 0; k < kShellRings; ++k) {
    // Dividing by the ring count, not by one less, makes the last ring stop at 19/20 of the way to
    // lat1.
    const float phi = lat0 + static_cast<float>(k) * (lat1 - lat0) / kShellRings;
    for (int j = 0; j < kShellSegments; ++j) {
      // The factor is a full turn divided by 100, so the segments close the circle without a
      // duplicate seam vertex.
      const float lambda = static_cast<float>(j) * 0.06283186f;
      Float3 v{std::cos(lambda) * std::cos(phi), std::sin(phi), std::sin(lambda) * std::cos(phi)};
      const float len = Length(v);
      if (len > 0) v = v * (1.0f / len);
      float* out = p->positions + 3 * (kShellSegments * k + j);
      out[0] = v.x * radius;
      out[1] = v.y * radius;
      out[2] = v.z * radius;
    }
  }
  uint16_t* out = p->indices;
  for (int k = 0; k < kShellRings - 1; ++k)
    for (int j = 0; j < kShellSegments; ++j) {
      const auto a = static_cast<uint16_t>(kShellSegments * k + j);
      // The modulo joins the last segment to the first: in ring 0, j = 99 gives b = 0.
      const auto b = static_cast<uint16_t>(kShellSegments * k + (j + 1) % kShellSegments);
      // Two triangles per quad. The largest index is 18 * 100 + 99 + 100 = 1999, well within 16
      // bits.
      const uint16_t six[6] = {a, static_cast<uint16_t>(a + kShellSegments), b, b,
                               static_cast<uint16_t>(a + kShellSegments), static_cast<uint16_t>(b + kShellSegments)};
      std::memcpy(out, six, sizeof six);
      out += 6;
    }
  return p;
}

PlanetAtmosphere::PlanetAtmosphere(const Float3& colour, float innerradius, float outerradius, int32_t rings,
                                   int32_t segments)
    : m_innerradius(innerradius), m_outerradius(outerradius), m_color(colour) {
  m_scale = 1.0f / (m_outerradius - m_innerradius);
  float hue = 0, lightness = 0, saturation = 0;
  RGBToHSL(colour.x, colour.y, colour.z, hue, lightness, saturation);
  // Turns the hue, in degrees, into three wavelengths a quarter turn apart. A hue of 230 gives a =
  // 0 and wavelengths 0.66, 0.57 and 0.48, so blue scatters most; other hues shift that balance.
  const float a = (230.0f - hue) * kPi / 180.0f;
  m_wavelength = {0.57f + 0.09f * std::cos(a), 0.57f + 0.09f * std::cos(a + kPi / 2), 0.57f + 0.09f * std::cos(a + kPi)};
  // Rayleigh scattering goes with the inverse fourth power of wavelength, so ScatteredColour
  // divides by these.
  m_wavelength4 = {std::pow(m_wavelength.x, 4.0f), std::pow(m_wavelength.y, 4.0f), std::pow(m_wavelength.z, 4.0f)};
  rings = bodies::ClampSphereCount(rings, "rings");
  segments = bodies::ClampSphereCount(segments, "segments");
  m_innerprim = new GKPrimitive;
  MakeSpherePrimitive(innerradius, segments, rings, 0, 0, m_innerprim);
  AddColours(m_innerprim);
  m_outerprim = new GKPrimitive;
  // Only a holder for the material until SetPosition replaces it with real geometry.
  m_outerprim->type = kPrimIndexedTriangleList;
  ShellMaterial("InnerAtmosphere", m_innerfxmat, m_innerplain);
  ShellMaterial("OuterAtmosphere", m_outerfxmat, m_outerplain);
  m_innerprim->material = MaterialOf(m_innerfxmat, m_innerplain);
  m_outerprim->material = MaterialOf(m_outerfxmat, m_outerplain);
  m_innermesh = new AtmosphereMesh;
  m_outermesh = new AtmosphereMesh;
}

PlanetAtmosphere::~PlanetAtmosphere() {
  bodies::UnregisterByAddress(m_innermesh, "Atmos:", m_innermesh);
  bodies::UnregisterByAddress(m_outermesh, "Atmos:", m_outermesh);
  // Before the handover nothing else frees these; after it the meshes own them, and freeing them
  // here would be a double free.
  if (!m_primsInMeshes) {
    // Never handed to the meshes: the primitives and the named materials'
    // references are still ours.
    DeletePrim(m_innerprim);
    DeletePrim(m_outerprim);
    ReleasePlain(m_innerplain);
    ReleasePlain(m_outerplain);
  }
  // Parts of the meshes release their named materials with them.
  m_innermesh->Release();
  m_outermesh->Release();
}

void PlanetAtmosphere::Post(int /*list*/) { GKObject::Post(3); }

void PlanetAtmosphere::Unpost(int /*list*/) { GKObject::Unpost(3); }

void PlanetAtmosphere::SetPosition(const Float3& offset) {
  m_offset = offset;
  if (m_primsInMeshes) return;  // the shells are coloured and built already
  const float d = Length(offset);
  // Seen from far off, a point of the outer sphere at this latitude lies ri from the axis, level
  // with the planet's edge, so the band starts there.
  const float lat0 = std::acos(std::clamp(m_innerradius / m_outerradius, -1.0f, 1.0f));
  // An offset inside the atmosphere would leave acos's domain.
  const float ratio = d > 0 ? std::clamp(m_outerradius / d, -1.0f, 1.0f) : 1.0f;
  // The latitude where sight lines from the eye just touch the outer sphere. With outer radius 1
  // and distance 2, acos(0.5) - pi/2 is about -0.52, or 30 degrees to the eye's side of the
  // equator.
  const float lat1 = std::acos(ratio) - kPi / 2;
  // Saved first, since the old primitive holding the pointer is deleted next.
  SuperMaterial* material = m_outerprim ? m_outerprim->material : nullptr;
  DeletePrim(m_outerprim);
  m_outerprim = MakeAtmosphereShell(lat0, lat1, 1.01f * m_outerradius);
  m_outerprim->material = material;
  AddColours(m_outerprim);
}

void PlanetAtmosphere::SetOrientation(const Quat& q) {
  m_innerorientation = q;
  // Reads the stored offset, so SetPosition must come first, and a later change of offset needs
  // another call here.
  Float3 n = m_offset;
  NormalizeVector3(n);
  QuatFromTo(m_outerorientation, Float3{0, 1, 0}, n);
}

Float3 PlanetAtmosphere::ScatteredColour(const Float3& vertex, const Float3& camera,
                                         const OpticalDepthTable& table) const {
  const float ri = m_innerradius, ro = m_outerradius, s = m_scale;
  Float3 c = camera;
  Float3 ray = vertex - c;
  float far = Length(ray);
  // A ray this short has no direction: nothing to scatter.
  if (far <= 1e-6f) return {0, 0, 0};
  ray = ray * (1.0f / far);
  // Solves for where the ray crosses the outer sphere, with the planet's centre as origin. A ray
  // that misses has its determinant raised to 0, which makes nearDist the point of closest
  // approach.
  const float b = 2.0f * Dot(ray, c);
  const float det = std::max(0.0f, b * b - 4.0f * (LengthSquared(c) - ro * ro));
  const float nearDist = (-b - std::sqrt(det)) / 2.0f;
  bool above = true;
  DepthCell camDepth{};
  // The camera is inside the atmosphere or already past it, so the march starts at the camera, and
  // the air behind it must be taken off the table's depths. Otherwise the march starts at the
  // entry point and camDepth stays zero.
  if (nearDist <= 0) {
    const float hc = Length(c);
    above = hc >= Length(vertex);
    // Depths are read along whichever direction leads upward, because table rays toward the planet
    // pass through the ground.
    const Float3 dir = above ? -ray : ray;
    // Maps a cosine of 1, straight up, to row fraction 0 and a cosine of -1 to fraction 1,
    // matching the table's rows.
    if (hc > 0) camDepth = table.Lookup((hc - ri) * s, 0.5f - 0.5f * Dot(dir, c) / hc);
  } else {
    c = c + ray * nearDist;
    far -= nearDist;
  }
  if (far <= 1e-6f) return {0, 0, 0};
  const float len = far / static_cast<float>(m_samples);
  // Step length in atmosphere thicknesses, the unit of the table's depths.
  const float scaled = len * s;
  const Float3 step = ray * len;
  // Each sample sits in the middle of its step.
  Float3 p = c + step * 0.5f;
  float r[3] = {}, m[3] = {};
  const float w4[3] = {m_wavelength4.x, m_wavelength4.y, m_wavelength4.z};
  for (int i = 0; i < m_samples; ++i) {
    const float h = Length(p);
    if (h > 0) {
      const float alt = (h - ri) * s;
      const DepthCell light = table.Lookup(alt, 0.5f - 0.5f * Dot(m_lightdir, p) / h);
      if (light[0] >= 1e-6f) {
        const float rd = scaled * light[0];
        const float md = scaled * light[2];
        float depthR, depthM;
        if (above) {
          const DepthCell sample = table.Lookup(alt, 0.5f - 0.5f * Dot(-ray, p) / h);
          // Light to sample, plus sample to the top of the atmosphere, less the stretch beyond the
          // camera. The other branch subtracts the opposite way because its ray climbs from camera
          // to sample.
          depthR = light[1] + sample[1] - camDepth[1];
          depthM = light[3] + sample[3] - camDepth[3];
        } else {
          const DepthCell sample = table.Lookup(alt, 0.5f - 0.5f * Dot(ray, p) / h);
          depthR = light[1] + camDepth[1] - sample[1];
          depthM = light[3] + camDepth[3] - sample[3];
        }
        depthR *= m_kr4pi;
        depthM *= m_km4pi;
        for (int ch = 0; ch < 3; ++ch) {
          // Only the Rayleigh depth varies by channel; Mie dims all three alike.
          const float att = std::exp(-depthR / w4[ch] - depthM);
          r[ch] += rd * att;
          m[ch] += md * att;
        }
      }
    }
    p = p + step;
  }
  const float cosPhi = Dot(-ray, m_lightdir);
  const float cos2 = cosPhi * cosPhi;
  const float g = m_g, g2 = g * g;
  const float phaseR = 0.75f * (1.0f + cos2) * m_kr * m_esun;
  // A negative g brightens the view toward the light. With g = -0.75 and cosPhi = -1 the powered
  // base is 1.5625 - 1.5 = 0.0625, a factor of 64; at cosPhi = 1 it is 3.0625, a factor of about
  // 0.19.
  const float phaseM = 1.5f * ((1.0f - g2) / (2.0f + g2)) * (1.0f + cos2) /
                       std::pow(1.0f + g2 - 2.0f * g * cosPhi, 1.5f) * m_km * m_esun;
  return {phaseR * r[0] / w4[0] + phaseM * m[0], phaseR * r[1] / w4[1] + phaseM * m[1],
          phaseR * r[2] / w4[2] + phaseM * m[2]};
}

void PlanetAtmosphere::ColourShell(GKPrimitive* prim, const Quat& orientation, const OpticalDepthTable& table) {
  if (!prim || !prim->positions || !prim->colours) return;
  Matrix3 m;
  QuatToMatrix3(m, orientation);
  const Float3 offset = m.Transform(m_offset);
  // The light's side of the planet is taken in the world frame, where both
  // the light and the offset are given, then turned into the shell's frame.
  const Float3 d = m_sunpos - m_offset;
  const float dsq = LengthSquared(d);
  // A light within the outer radius or too dim leaves the shell at its zero colours, alpha
  // included.
  if (!(dsq > m_outerradius * m_outerradius) || LengthSquared(m_suncolor) < 0.1f) return;
  // Set again for each shell, as each has its own frame; ScatteredColour reads it.
  m_lightdir = m.Transform(d * (1.0f / std::sqrt(dsq)));
  // The shell is centred on the origin, so the eye lies at the reversed offset.
  const Float3 camera = -offset;
  for (int32_t i = 0; i < prim->count; ++i) {
    const float* pos = prim->positions + 3 * i;
    const Float3 c = ScatteredColour({pos[0], pos[1], pos[2]}, camera, table);
    float* col = prim->colours + 4 * i;
    col[0] = std::min(col[0] + c.x * m_suncolor.x, 1.0f);
    col[1] = std::min(col[1] + c.y * m_suncolor.y, 1.0f);
    col[2] = std::min(col[2] + c.z * m_suncolor.z, 1.0f);
    col[3] = 1.0f;
  }
}

void PlanetAtmosphere::ComputeColours() {
  if (m_primsInMeshes) return;  // the shells are in their meshes already
  m_computed = 1;
  OpticalDepthTable table;
  // The table depends only on radii and scale heights, so one serves both shells.
  table.Build(m_innerradius, m_outerradius, m_rayleighheight, m_mieheight);
  for (GKPrimitive* prim : {m_innerprim, m_outerprim})
    if (prim && prim->colours) std::memset(prim->colours, 0, static_cast<size_t>(prim->count) * 4 * sizeof(float));
  ColourShell(m_innerprim, m_innerorientation, table);
  ColourShell(m_outerprim, m_outerorientation, table);
  // The meshes take over the primitives and the named materials' references.
  m_innermesh->AddPart(m_innerprim, nullptr, nullptr, nullptr, m_innerfxmat);
  // The buffers are built after colouring, so that they get the finished colours.
  m_innermesh->CreateBuffers();
  m_outermesh->AddPart(m_outerprim, nullptr, nullptr, nullptr, m_outerfxmat);
  m_outermesh->CreateBuffers();
  // Cleared because the references now belong to the meshes. The primitive pointers stay set but
  // must no longer be freed here.
  m_innerplain = nullptr;
  m_outerplain = nullptr;
  m_primsInMeshes = true;
  bodies::RegisterByAddress(m_innermesh, "Atmos:", m_innermesh);
  bodies::RegisterByAddress(m_outermesh, "Atmos:", m_outermesh);
}

void PlanetAtmosphere::Render(GKGL* gl, int pass) {
  if (!gl || pass != 0) return;
  const int32_t k = gl->GetOption(25);
  if (k == 1) return;
  Float3 eye, target, up;
  gl->GetLookAt(2, &eye, &target, &up);
  // The offset is relative to the eye, so the planet moves along with the camera and never comes
  // nearer.
  const Float3 centre = eye + m_offset;
  if (g_supervisor && !SphereInFrustum(g_supervisor->m_frustumplanes, m_outerradius, centre)) return;
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Translate(&centre);
  // The inner shell's rotation gets its own matrix level, so the outer shell starts again from the
  // translation alone.
  gl->PushMatrix();
  gl->RotateQuaternion(&m_innerorientation);
  if (m_innerfxmat) m_innerfxmat->BeginPass(gl, 0, k, 0);
  // The meshes are asked for pass 1, their translucent parts, although this object draws in pass
  // 0.
  m_innermesh->Render(gl, 1);
  if (m_innerfxmat) m_innerfxmat->EndPass(gl, k);
  gl->PopMatrix();
  gl->RotateQuaternion(&m_outerorientation);
  if (m_outerfxmat) m_outerfxmat->BeginPass(gl, 0, k, 0);
  m_outermesh->Render(gl, 1);
  if (m_outerfxmat) m_outerfxmat->EndPass(gl, k);
  gl->PopMatrix();
}
