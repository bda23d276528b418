// Fog volumes: the three targets and materials, the depth and face passes
// before the main passes, the thickness composite after them and the debug
// view of the three targets.
#include "gk/supervisor/fogvolumes.h"

#include <algorithm>
#include <cstring>

#include "gk/gimage.h"
#include "gk/gkassert.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/glow.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkicon.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "include/modelist.h"

namespace {

constexpr int32_t kOptionShaders = 4;
constexpr int32_t kClearAll = kClearColour | kClearDepth | kClearStencil;
constexpr float kMapSize = 512.0f;

// A material of the shader's two programs and their pair.
void LoadPrograms(SuperMaterial* material, const char* shader) {
  // The pair is looked up from the two programs, so both must be set before it is asked for.
  material->vertexProgram = FindShader(shader, kVertexProgram);
  material->fragmentProgram = FindShader(shader, kFragmentProgram);
  material->pairProgram = GetShaderPair(material->vertexProgram, material->fragmentProgram);
}

// No driver, no mode list or no description counts as upright; otherwise the description is
// searched for the text anywhere in it.
bool DrawsUpsideDown(GKGL* gl) {
  ModeList* modes = gl ? gl->GetModeList() : nullptr;
  return modes && modes->description && std::strstr(modes->description, "OpenGL ES");
}

}  // namespace

// The header only declares GKIcon, so both are defined here, where the icon's full type is known
// to the pointer that disposes of it.
FogVolumes::FogVolumes() = default;
FogVolumes::~FogVolumes() = default;

void Supervisor::CreateFogTargets() {
  FogVolumes& f = m_fogVolumes;
  // An index out of range is held to the table: 5 gives the 3840 x 2160 entry, -1 the 1920 x 1080
  // one.
  const FrameResolution& frame = kFrameResolutions[std::clamp(g_frame_resolution, 0, kFrameResolutionCount - 1)];
  GImage image;
  image.width = frame.width;
  image.height = frame.height;
  image.format = kFogTargetFormat;
  image.gtxValue = 1.0f;
  // The old pointers are overwritten without a release, so callers run ReleaseFogTargets first.
  // Any one of the three may come back null, which is why users ask TargetsComplete rather than
  // test a single target.
  for (SuperTexture** target : {&f.depth, &f.front, &f.back})
    *target = CreateTextureFromImage(&image, kFogTargetFlags, nullptr, m_gkgl);
}

void Supervisor::ReleaseFogTargets() {
  FogVolumes& f = m_fogVolumes;
  // Each pointer is tested and then nulled, so a half-made set is released correctly and a second
  // call does nothing.
  for (SuperTexture** target : {&f.depth, &f.front, &f.back}) {
    if (*target) ReleaseTexture(*target);
    *target = nullptr;
  }
}

void Supervisor::InitFogVolumes() {
  FogVolumes& f = m_fogVolumes;
  // One program of the three shaders stands for all of them: if it has no driver effect, no
  // material or target is made.
  GKEffect* probe = FindShader("shaders/fogdepth.cg", kVertexProgram);
  if (!probe || !probe->m_driverEffect) {
    // Without the shaders fog volumes stay undrawn, silently.
    ReleaseFogVolumes();
    return;
  }
  // Materials are made only where missing, so a repeated call keeps them, while the targets below
  // are made anew each time.
  if (!f.depthMaterial) {
    f.depthMaterial = GetMaterial("fogdepthmaterial");
    LoadPrograms(f.depthMaterial, "shaders/fogdepth.cg");
  }
  if (!f.frontBackMaterial) {
    f.frontBackMaterial = GetMaterial("fogfrontbackmaterial");
    LoadPrograms(f.frontBackMaterial, "shaders/fogfrontback.cg");
    // Only a starting value: RenderFogMaps sets the flags again before each face pass.
    f.frontBackMaterial->flags = kFogFaceFlags;
    std::fill(std::begin(f.frontBackMaterial->diffuse), std::end(f.frontBackMaterial->diffuse), 1.0f);
  }
  if (!f.resultMaterial) {
    f.resultMaterial = GetMaterial("fogresultmaterial");
    LoadPrograms(f.resultMaterial, "shaders/fogthickness.cg");
    f.resultMaterial->flags = kFogResultFlags;
    std::fill(std::begin(f.resultMaterial->diffuse), std::end(f.resultMaterial->diffuse), 1.0f);
  }
  ReleaseFogTargets();
  CreateFogTargets();
}

void Supervisor::ReleaseFogVolumes() {
  FogVolumes& f = m_fogVolumes;
  // The debug picture holds a target.
  f.icon.reset();
  ReleaseFogTargets();
  for (SuperMaterial** material : {&f.depthMaterial, &f.frontBackMaterial, &f.resultMaterial}) {
    if (*material) ReleaseMaterial(*material);
    *material = nullptr;
  }
  // No later depth-only pass may meet a released material.
  m_passOverride = nullptr;
}

void Supervisor::ResizeFogTargets(GKGL* gl) {
  FogVolumes& f = m_fogVolumes;
  // Measured against the size the targets are made at: against the window's
  // mode size, any mode but the frame's own would remake all three every frame.
  const FrameResolution& frame = kFrameResolutions[std::clamp(g_frame_resolution, 0, kFrameResolutionCount - 1)];
  // All three targets are made at one size, so the depth target answers for the others. After a
  // switch from index 0 to 1 its width of 1920 no longer matches 3840 and the whole set is remade.
  if (!gl || !f.depth || (f.depth->width == frame.width && f.depth->height == frame.height)) return;
  ReleaseFogTargets();
  CreateFogTargets();
}

void Supervisor::PrepareFogVolumes(GKGL* gl) {
  if (!gl) return;
  FogVolumes& f = m_fogVolumes;
  // Done before the tests below, so the identity is loaded even in a frame that draws no fog maps.
  gl->LoadIdentity();
  // A half-made set of targets would draw through a missing one: skip.
  if (!m_sceneEnabled || !m_fogVolumesEnabled || !f.TargetsComplete() || !f.resultMaterial ||
      !f.resultMaterial->fragmentProgram || !gl->GetOption(kOptionShaders) || m_fogEnabled)
    return;
  if (!f.depth->handle) {
    // The device was recreated.
    ReleaseFogVolumes();
    // This may give up without shaders or leave a target null, so completeness is tested again.
    // The reference f still names the same member and sees the new pointers.
    InitFogVolumes();
    if (!f.TargetsComplete()) return;
  }
  ResizeFogTargets(gl);
  if (!f.TargetsComplete()) return;
  RenderFogMaps(gl);
}

// Draws depth first, because both face passes sample it, then the back and the front faces. The
// far plane, fog and pass kind are put back at the end, but the front target stays bound, so the
// caller must bind its own before drawing the frame.
void Supervisor::RenderFogMaps(GKGL* gl) {
  FogVolumes& f = m_fogVolumes;
  if (!gl || !f.TargetsComplete() || !f.depthMaterial || !f.frontBackMaterial || m_fogvolumeobjectList.empty()) return;
  gl->SetOption(kOptionPassKind, kPassFogDepth);
  const int32_t fog = m_fogEnabled;
  if (fog) gl->EnableFog(0);
  const float savedFar = gl->GetFarPlane();
  gl->SetFarPlane(kFogMapFarPlane);

  gl->SetRenderTarget(f.depth->GetHandle(), 0);
  gl->SetViewport(0, 0, 1.0f, 1.0f);
  // Pixels that no object covers keep the value 1.
  gl->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  gl->Clear(kClearAll);
  m_passOverride = f.depthMaterial;
  WalkList(m_scenelist, [gl](GKObject* object) {
    if (object)
      object->Render(gl, 0);
    else
      GKAssertReport("superfog", __LINE__, "tmpobjectnode!=NULL");
  });
  m_allFlares->Render(gl, 0);
  m_allFlares->Update(0);
  DrawBucket(m_opaquebucket, f.depthMaterial, gl);

  // Bound only now that the depth pass is done, and unbound after the face passes, so the material
  // does not still name the target when the next frame draws into it.
  SetMaterialTexture(f.frontBackMaterial, kTextureBase, f.depth);
  auto drawVolumes = [this, gl, &f](SuperTexture* target, uint32_t flags) {
    gl->SetRenderTarget(target->GetHandle(), 0);
    // The faces are blended by addition, so the sum has to start at zero: two faces giving 0.2 and
    // 0.3 at a pixel leave 0.5.
    gl->SetClearColor(0, 0, 0, 0);
    gl->Clear(kClearAll);
    f.frontBackMaterial->flags = flags;
    WalkList(m_fogvolumeobjectList, [gl, &f](GKObject* object) {
      // The cast is unchecked: only mesh objects may be put in this list.
      auto* volume = static_cast<GKMeshObject*>(object);
      // Starts at 0, so a volume for which ChooseLOD writes no positive distance is left out of
      // both targets.
      float distance = 0;
      volume->ChooseLOD(&distance);
      if (distance > 0) volume->DrawGeometry(f.frontBackMaterial, gl);
    });
  };
  // Both passes share one material and differ only in the culling flag; drawing the front faces
  // last leaves it with the flags InitFogVolumes gave it.
  drawVolumes(f.back, kFogBackFaceFlags);
  drawVolumes(f.front, kFogFaceFlags);

  SetMaterialTexture(f.frontBackMaterial, kTextureBase, nullptr);
  m_passOverride = nullptr;
  gl->SetFarPlane(savedFar);
  if (fog) gl->EnableFog(1);
  gl->SetOption(kOptionPassKind, kPassNormal);
}

void Supervisor::DrawFogResult(GKGL* gl) {
  FogVolumes& f = m_fogVolumes;
  // The quad belongs to the glow, so without one there is no composite.
  if (!gl || !f.TargetsComplete() || !f.resultMaterial || m_fogvolumeobjectList.empty() || !m_glow.quad) return;
  SetMaterialTexture(f.resultMaterial, kTextureBase, f.front);
  SetMaterialTexture(f.resultMaterial, kTextureEnvironment, f.back);
  float saved[4];
  std::copy(std::begin(m_fogColor), std::end(m_fogColor), saved);
  // A single quad covers all volumes, so the first one's colour serves for every volume in view.
  // If that entry is null, the scene's own fog colour is used.
  const auto* first = static_cast<const GKMeshObject*>(m_fogvolumeobjectList.front());
  if (first) std::copy(std::begin(first->m_color), std::end(first->m_color), m_fogColor);
  gl->SetFogColor(m_fogColor);
  DrawScreenQuad(gl, m_glow.quad, f.resultMaterial);
  // The volume's colour was only lent to this quad; both the member and the driver get the scene's
  // colour back.
  std::copy(std::begin(saved), std::end(saved), m_fogColor);
  gl->SetFogColor(m_fogColor);
  SetMaterialTexture(f.resultMaterial, kTextureBase, nullptr);
  SetMaterialTexture(f.resultMaterial, kTextureEnvironment, nullptr);
}

void Supervisor::ShowFogMaps() {
  FogVolumes& f = m_fogVolumes;
  if (!f.TargetsComplete() || !f.frontBackMaterial || !f.frontBackMaterial->fragmentProgram ||
      m_fogvolumeobjectList.empty())
    return;
  if (!f.icon) {
    f.icon = MakeWindow<GKIcon>();
    // The texture rectangle is chosen once, when the icon is made; on these drivers its vertical
    // ends are swapped to turn the targets upright.
    if (DrawsUpsideDown(m_gkgl))
      f.icon->SetTextureRect(0, 1, 1, 0);
    else
      f.icon->SetTextureRect(0, 0, 1, 1);
  }
  f.icon->SetSize(kMapSize, kMapSize);
  const struct {
    SuperTexture* target;
    float x, y;
  } maps[3] = {{f.depth, 0, 0}, {f.front, kMapSize, 0}, {f.back, 0, kMapSize}};
  for (const auto& map : maps) {
    // One icon draws all three in turn and still has the back target set afterwards, which is why
    // ReleaseFogVolumes drops the icon before the targets.
    f.icon->SetTexture(map.target);
    f.icon->SetPosition(map.x, map.y);
    f.icon->Draw(m_gkgl);
  }
}
