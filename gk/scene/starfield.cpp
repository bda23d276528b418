/*
 * Builds a sky of textured quads and draws it centred on the camera. Build creates the mesh, the
 * material and, through MakeStars, one primitive filled from the catalogue or from seeded random
 * points. The mesh then owns primitive and material, so ReleaseStars drops all three together.
 * Post builds and Unpost releases; Render on a field that is not built does both within the one
 * call.
 */
#include "gk/scene/starfield.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkgeometry.h"
#include "gk/gkmalloc.h"
#include "gk/random.h"
#include "gk/scene/bodyhelpers.h"
#include "gk/scene/starcatalogue.h"
#include "gk/scene/starmesh.h"
#include "gk/vfs.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace {

constexpr int32_t kStarTextureFlags = static_cast<int32_t>(0xe8000110u);
// A catalogue line is at most 255 characters and its line end.
constexpr size_t kMaxCatalogueBytes = static_cast<size_t>(kMaxStars) * 256;
constexpr float kBrightestMagnitude = -30.0f;
constexpr float kFaintestMagnitude = 100.0f;

struct Star {
  float brightness;
  Float3 centre;
};

// Zero when the squared length is below 1e-6, else unit length.
Float3 Unit(const Float3& v) {
  const float sq = LengthSquared(v);
  if (sq < 1e-6f) return {0, 0, 0};
  return v * (1.0f / std::sqrt(sq));
}

// The catalogue's stars, or false when the file cannot be opened.
bool ReadCatalogue(const char* name, uint32_t count, std::vector<Star>& stars) {
  VfsFile* file = VfsOpen(name, "rb", nullptr);
  if (!file) return false;
  std::vector<char> text;
  char chunk[4096];
  while (text.size() < kMaxCatalogueBytes) {
    const size_t got = VfsRead(chunk, sizeof chunk, file);
    if (got == 0) break;
    text.insert(text.end(), chunk, chunk + got);
  }
  VfsClose(file);
  // Short reads can leave the size off a multiple of 4096, so the last chunk may run past the
  // limit.
  if (text.size() > kMaxCatalogueBytes) text.resize(kMaxCatalogueBytes);
  for (const CatalogueStar& s : ParseStarCatalogue(text.data(), text.size(), count)) {
    // Far beyond any real sky, a magnitude would make the star infinitely
    // bright (and its quad infinitely large).
    const float m = std::clamp(s.magnitude, kBrightestMagnitude, kFaintestMagnitude);
    // Each step of magnitude divides the brightness by 1.61: magnitude 1 gives 1.0, magnitude 2
    // about 0.62, magnitude 0 gives 1.61.
    stars.push_back({1.0f / std::pow(1.61f, m - 1.0f), s.position});
  }
  if (stars.size() < count)
    LogPrintf(g_game_log, "Star catalogue %s holds %u of %u stars\n", LogName(name).c_str(),
              static_cast<unsigned>(stars.size()), count);
  // A file that opens counts as success even without one usable star; the field is then empty, not
  // random.
  return true;
}

// The seed is set before the first draw, and the brightnesses depend on the order of draws as well
// as on the seed, so reordering the calls changes the sky.
void RandomStars(uint32_t count, int32_t seed, float radius, std::vector<Star>& stars) {
  RandomSeed(static_cast<uint32_t>(seed));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t u = RandomU32();
    const auto f = static_cast<float>(static_cast<double>(u) * (1.0 / 4294967296.0));
    // Falls from about 1.42 at f = 0 to about 0.066 at f = 1. Only f below roughly 0.085 exceeds
    // the 0.2 at which MakeStars starts to enlarge a quad, so most random stars differ in grey
    // level alone.
    const float a = 1.0f / (0.25f * std::pow(f * 9000.0f + 10.0f, 0.45f));
    Float3 p;
    RandomPointOnSphereZoneMT(p, radius, -1.0f, 1.0f);
    stars.push_back({a, p});
  }
}

// Raw storage, no constructors run: fit only for plain types such as the floats and 16-bit indices
// used here.
template <typename T>
T* Allocate(size_t n) {
  return static_cast<T*>(gkmalloc(n * sizeof(T)));
}

}  // namespace

StarField::StarField(float radius, int32_t count, const char* catalogue, int32_t seed)
    : m_radius(radius), m_catalogue(catalogue ? gkstrdup(catalogue) : nullptr), m_seed(seed) {
  const int32_t clamped = count < 0 ? 0 : count > kMaxStars ? kMaxStars : count;
  if (clamped != count) LogPrintf(g_game_log, "Star field of %d stars clamped to %d\n", count, clamped);
  m_count = static_cast<uint32_t>(clamped);
}

StarField::~StarField() {
  ReleaseStars();
  std::free(m_catalogue);
}

void StarField::MakeStars() {
  std::vector<Star> stars;
  // ReadCatalogue fails only before it has added a star, so RandomStars starts from an empty
  // vector.
  if (!m_catalogue || !ReadCatalogue(m_catalogue, m_count, stars)) RandomStars(m_count, m_seed, m_radius, stars);
  // The field holds the stars it got.
  const auto n = static_cast<int32_t>(stars.size());
  // A later rebuild asks for this number, not for the one given to the constructor.
  m_count = static_cast<uint32_t>(n);
  m_prim = new GKPrimitive;
  m_prim->material = m_material;
  m_prim->type = kPrimIndexedTriangleList;
  m_prim->count = 4 * n;
  m_prim->indexCount = 6 * n;
  // A primitive with count 0 is passed over when the mesh builds its buffers, so it needs no
  // arrays.
  if (n == 0) return;
  const auto sn = static_cast<size_t>(n);
  m_prim->positions = Allocate<float>(sn * 12);
  m_prim->colours = Allocate<float>(sn * 16);
  m_prim->texcoords = Allocate<float>(sn * 8);
  m_prim->indices = Allocate<uint16_t>(sn * 6);
  static constexpr float kUVs[8] = {0, 1, 0, 0, 1, 0, 1, 1};
  for (int32_t i = 0; i < n; ++i) {
    float a = stars[static_cast<size_t>(i)].brightness;
    const Float3 p = stars[static_cast<size_t>(i)].centre;
    float g = 1.0f;
    // Up to 0.2 a star keeps the smallest size and dims instead: brightness 0.1 gives a grey of
    // 0.5 on a quad sized for 0.2.
    if (!(a > 0.2f)) {
      g = a / 0.2f;
      a = 0.2f;
    }
    // Half the quad's side. At radius 15000 and brightness 0.2 it is 0.2 * 3 * 255 * 0.5 = 76.5;
    // it scales with the radius, which keeps the apparent size of stars at that distance the same.
    const float h = (m_radius / 15000.0f) * a * 3.0f * 255.0f * 0.5f;
    const Float3 n3 = Unit(p);
    // Near the poles y would lie (almost) along n and leave the quad no
    // size: below as well as above, x is the side there.
    const Float3 r = std::fabs(n3.y) > 0.9f ? Float3{1, 0, 0} : Float3{0, 1, 0};
    // u and v are at right angles to each other and to n3, so the quad faces the field's centre: a
    // star on the z axis gets u along x and v along y. A star at the centre itself has a zero n3
    // and so a quad without area.
    const Float3 u = Unit(Cross(r, n3)) * h;
    const Float3 v = Unit(Cross(n3, Unit(Cross(r, n3)))) * h;
    // Goes round the quad in the order of kUVs; the indices split it along the diagonal from
    // corner 0 to corner 2.
    const Float3 corners[4] = {p - u - v, p - u + v, p + u + v, p + u - v};
    const auto base = static_cast<size_t>(i) * 4;
    for (size_t k = 0; k < 4; ++k) {
      float* pos = m_prim->positions + 3 * (base + k);
      pos[0] = corners[k].x;
      pos[1] = corners[k].y;
      pos[2] = corners[k].z;
      float* col = m_prim->colours + 4 * (base + k);
      col[0] = col[1] = col[2] = g;
      col[3] = 1.0f;
    }
    std::memcpy(m_prim->texcoords + 2 * base, kUVs, sizeof kUVs);
    // The last of 16384 stars has base 65532, so q + 3 reaches 65535, the largest 16-bit index.
    const auto q = static_cast<uint16_t>(base);
    const uint16_t idx[6] = {q, static_cast<uint16_t>(q + 1), static_cast<uint16_t>(q + 2),
                             q, static_cast<uint16_t>(q + 2), static_cast<uint16_t>(q + 3)};
    std::memcpy(m_prim->indices + 6 * static_cast<size_t>(i), idx, sizeof idx);
  }
}

void StarField::Build() {
  // Update, Render and Post may all get here; an existing mesh is kept.
  if (m_starmesh) return;
  m_starmesh = new StarMesh;
  m_built = 1;
  if (!m_material) {
    m_material = bodies::NewMaterial();
    for (float& c : m_material->diffuse) c = 1.0f;
    m_material->textures[kTextureBase] = bodies::GetTexture("textures/x_star_01.jpg", kStarTextureFlags);
    m_material->flags = 23;
  }
  if (!m_prim) MakeStars();
  m_prim->material = m_material;
  // The part has to be added before CreateBuffers, which walks the parts present at that moment.
  m_starmesh->AddPart(m_prim, nullptr, nullptr, nullptr, nullptr);
  m_starmesh->CreateBuffers();
  bodies::RegisterByAddress(m_starmesh, "Stars:", m_starmesh);
}

void StarField::ReleaseStars() {
  if (!m_starmesh) return;
  // The mesh's address is the registration key, so the entry goes while the mesh is still held.
  bodies::UnregisterByAddress(m_starmesh, "Stars:", m_starmesh);
  // The mesh took over the primitive, its arrays and the material.
  m_starmesh->Release();
  m_starmesh = nullptr;
  // Build reuses a primitive or material that is not null; clearing both stops it from handing a
  // new mesh what the old one owned.
  m_prim = nullptr;
  m_material = nullptr;
  m_built = 0;
}

void StarField::Update(float /*dt*/) {
  if (!m_built) Build();
}

void StarField::Render(GKGL* gl, int pass) {
  if (!gl || gl->GetOption(25) == 1) return;
  const bool transient = m_starmesh == nullptr;
  if (transient) Build();
  if (m_material) bodies::LoadTexture(m_material->textures[kTextureBase]);
  Float3 eye, target, up;
  gl->GetLookAt(2, &eye, &target, &up);
  gl->PushMatrix();
  gl->LoadIdentity();
  // Moving the sphere to the eye keeps the stars equally far away wherever the camera goes.
  gl->Translate(&eye);
  gl->SetMaterial(m_material);
  m_starmesh->Render(gl, pass);
  gl->PopMatrix();
  if (transient) ReleaseStars();
}

void StarField::Post(int /*list*/) {
  Build();
  GKObject::Post(3);
}

void StarField::Unpost(int /*list*/) {
  // Leaves the list first, then gives up the mesh.
  GKObject::Unpost(3);
  ReleaseStars();
}
