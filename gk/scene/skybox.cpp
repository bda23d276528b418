/*
 * Builds a six-faced cube, textures it from a named list or from the shared render targets, and
 * draws it centred on the eye. Each face has its own material, and SetFaceTexture is the one place
 * where a face's texture record is replaced and the old one released. FreeTextures drops driver
 * handles but keeps records and list name, which is how Update notices the loss and loads again.
 * The blend mode decides both the material flags and the single pass in which Render draws.
 */
#include "gk/scene/skybox.h"

#include <cstdlib>
#include <cstring>

#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/gimage.h"
#include "gk/gkmalloc.h"
#include "gk/scene/bodyhelpers.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace {

constexpr int32_t kFileTextureFlags = static_cast<int32_t>(0xe8000110u);
constexpr int32_t kCombinedTextureFlags = static_cast<int32_t>(0xe8000010u);

// Corner signs of each face's four vertices, in face order.
constexpr float kCorners[6][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},      // top (+Y)
    {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},  // bottom (-Y)
    {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},      // +Z
    {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}},      // +X
    {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},  // -Z
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}},  // -X
};
// One u, v pair for each strip vertex, in the corner order of kCorners: left to right along the
// first edge, then along the second.
constexpr float kFaceUVs[8] = {0, 0, 1, 0, 0, 1, 1, 1};

FXInfoList* FindList(const char* name) { return g_fxinfo && name ? g_fxinfo->FindList(name) : nullptr; }

void SetWhite(SuperMaterial* m) {
  for (float& c : m->diffuse) c = 1.0f;
}

// Where each texel's grey is read: four-byte texels give the mean of their
// first three bytes, luminance images (one byte a texel, or two with alpha)
// their luminance byte. A grey picture loads as one byte a texel, and is the
// natural file for an alpha mask. Other layouts hold no grey, and neither
// does a container's file, which keeps its four-byte layout but not its
// texels.
class GreyTexels {
 public:
  explicit GreyTexels(const GImage& image) : m_texels(static_cast<const uint8_t*>(image.ptr)) {
    // Format and shift must agree, the shift being the power of two of the bytes per texel;
    // otherwise the stride stays 0 and HasGrey refuses the image.
    if ((image.format == GIMAGE_888 || image.format == GIMAGE_8888) && image.shift == 2) {
      m_stride = 4;
    } else if (image.format == GIMAGE_L8 && image.shift == 0) {
      m_stride = 1;
    } else if (image.format == GIMAGE_L8A8 && image.shift == 1) {
      m_stride = 2;
    }
  }
  bool HasGrey() const { return m_texels && m_stride != 0; }
  bool FourBytes() const { return m_stride == 4; }
  uint8_t operator[](size_t i) const {
    const uint8_t* t = m_texels + m_stride * i;
    // The sum is done in int, so it cannot overflow a byte, and the mean rounds down: 10, 20 and
    // 40 give 23.
    return m_stride == 4 ? static_cast<uint8_t>((t[0] + t[1] + t[2]) / 3) : t[0];
  }

 private:
  const uint8_t* m_texels;
  size_t m_stride = 0;
};

}  // namespace

bool CombineSkyImages(const GImage& colour, const GImage& alpha, GImage& out) {
  if (!colour.ptr || !alpha.ptr) return false;
  if (colour.width != alpha.width || colour.height != alpha.height || colour.width <= 0 || colour.height <= 0)
    return false;
  const GreyTexels colours(colour), greys(alpha);
  if (!colours.HasGrey() || !greys.HasGrey()) {
    LogPrintf(g_game_log, "SkyBox: image pair with a layout that holds no grey skipped\n");
    return false;
  }
  // Widened before multiplying, so large pictures do not overflow int; the check above has ruled
  // out zero and negative sizes.
  const size_t texels = static_cast<size_t>(colour.width) * static_cast<size_t>(colour.height);
  if (colours.FourBytes()) {
    out.CopyFrom(colour);
    if (!out.ptr) return false;
  } else {
    // A grey colour picture: its grey in blue, green and red.
    void* pixels = std::malloc(texels * 4);
    // Tested before out is freed, so a failed allocation leaves the caller's image as it was.
    if (!pixels) {
      LogPrintf(g_game_log, "SkyBox: no memory for a %dx%d image pair\n", colour.width, colour.height);
      return false;
    }
    out.Free();
    out.ptr = pixels;
    out.width = colour.width;
    out.height = colour.height;
    out.gtxValue = colour.gtxValue;
    out.quality = colour.quality;
    out.flags = colour.flags & kGImageSRGB;
    auto* to = static_cast<uint8_t*>(out.ptr);
    // Fills three of the four bytes; the fourth is still unset here and is written by the alpha
    // loop below, which both branches share.
    for (size_t i = 0; i < texels; ++i) to[4 * i] = to[4 * i + 1] = to[4 * i + 2] = colours[i];
  }
  out.format = GIMAGE_8888;
  out.bitsPerPixel = 32;
  out.shift = 2;
  auto* to = static_cast<uint8_t*>(out.ptr);
  // Byte 3 of each texel takes the mask's grey, replacing whatever alpha the colour image brought
  // along.
  for (size_t i = 0; i < texels; ++i) to[4 * i + 3] = greys[i];
  return true;
}

uint32_t SkyBox::BlendFlags(int blend) {
  switch (blend) {
    case 1:
      return 53;
    case 2:
      return 23;
    case 3:
      return 8213;
    // Mode 0 and values outside 1 to 3 share these flags.
    default:
      return 12;
  }
}

SkyBox::SkyBox(const char* texturelist, int blend, float size) : m_size(size), m_blend(blend) {
  m_boxmesh = new GKMesh;
  for (GKPrimitive*& face : m_faces) {
    face = new GKPrimitive;
    face->material = bodies::NewMaterial();
    face->type = kPrimTriangleStrip;
    face->count = 4;
    face->positions = static_cast<float*>(gkmalloc(12 * sizeof(float)));
    face->texcoords = static_cast<float*>(gkmalloc(8 * sizeof(float)));
    std::memcpy(face->texcoords, kFaceUVs, sizeof kFaceUVs);
  }
  // Comes after the loop because it writes into the position arrays allocated there.
  SetSize(size);
  for (int i = 5; i >= 0; --i) {
    m_faces[i]->material->flags = BlendFlags(m_blend);
    m_boxmesh->AddPart(m_faces[i], nullptr, nullptr, nullptr, nullptr);
  }
  if (texturelist) {
    FXInfoList* list = FindList(texturelist);
    // A private copy, so the caller's string need not outlive the box and Update can look the list
    // up again. It is kept even when no such list was found.
    m_texturelist = gkstrdup(texturelist);
    LoadTextures(list);
  }
}

SkyBox::~SkyBox() {
  // The box mesh owns the faces and their materials: one release frees them.
  if (m_boxmesh) m_boxmesh->Release();
  std::free(m_texturelist);
}

void SkyBox::SetSize(float s) {
  m_size = s;
  for (int f = 0; f < 6; ++f)
    for (int v = 0; v < 4; ++v)
      for (int c = 0; c < 3; ++c) m_faces[f]->positions[3 * v + c] = kCorners[f][v][c] * s;
}

void SkyBox::SetColor(const Float4& rgba) {
  for (GKPrimitive* face : m_faces) {
    float* d = face->material->diffuse;
    d[0] = rgba.x;
    d[1] = rgba.y;
    d[2] = rgba.z;
    d[3] = rgba.w;
  }
}

void SkyBox::SetFaceTexture(int face, SuperTexture* texture) {
  SuperMaterial* m = m_faces[face]->material;
  // The face takes over the caller's reference to the new texture. The old one is released only
  // after the swap, so the material does not point at a released record.
  SuperTexture* previous = m->textures[kTextureBase];
  m->textures[kTextureBase] = texture;
  bodies::ReleaseTexture(previous);
}

void SkyBox::SetTexture(const char* texturelist) {
  // This also catches a caller passing m_texturelist itself, which would otherwise be freed and
  // then read.
  if (texturelist && m_texturelist && std::strcmp(texturelist, m_texturelist) == 0) return;
  std::free(m_texturelist);
  m_texturelist = nullptr;
  FreeTextures();
  if (!texturelist) return;
  m_texturelist = gkstrdup(texturelist);
  LoadTextures(FindList(texturelist));
}

void SkyBox::LoadTextures(FXInfoList* list) {
  if (!list || list->Count() < 6) return;
  // The first row decides for all six: with two or more words, each row names a colour image and
  // an alpha image; with one, a finished texture.
  const bool pairs = list->GetRow(0)->Count() >= 2;
  for (int i = 0; i < 6; ++i) {
    const FXStringList* row = list->GetRow(i);
    SuperMaterial* m = m_faces[i]->material;
    if (!pairs) {
      SetWhite(m);
      m->flags = BlendFlags(m_blend);
      SetFaceTexture(i, bodies::GetTexture(row->Word(0), kFileTextureFlags));
      continue;
    }
    GImage colour, alpha, combined;
    if (const char* name = row->Word(0); !name || colour.loadfile(name) != 0) colour.Free();
    if (const char* name = row->Word(1); !name || alpha.loadfile(name) != 0) alpha.Free();
    SetWhite(m);
    m->flags = BlendFlags(m_blend);
    // Stays null when the images cannot be combined or there is no supervisor; the face then loses
    // its earlier texture too.
    SuperTexture* texture = nullptr;
    if (CombineSkyImages(colour, alpha, combined) && g_supervisor)
      texture = g_supervisor->CreateTextureFromImage(&combined, kCombinedTextureFlags, nullptr, nullptr);
    SetFaceTexture(i, texture);
  }
}

void SkyBox::FreeTextures() {
  GKGL* gl = CurrentDriver();
  for (GKPrimitive* face : m_faces) {
    SuperTexture* t = face->material->textures[kTextureBase];
    if (!t || !t->handle) continue;
    if (gl) gl->FreeTexture(t->handle);
    // Clearing the handle marks the record for Update, and a record shared by two faces is skipped
    // the second time instead of being freed twice.
    t->handle = nullptr;
  }
}

void SkyBox::UseCubeTargets() {
  for (int i = 0; i < 6; ++i) {
    SuperMaterial* m = m_faces[i]->material;
    SetWhite(m);
    m->flags = BlendFlags(m_blend);
    SuperTexture* target = g_cubetargets.face[i];
    // The face gets a reference of its own, so replacing its texture later gives back that one and
    // not the one held by g_cubetargets.
    if (target) ++target->references;
    SetFaceTexture(i, target);
  }
}

void SkyBox::Update(float /*dt*/) {
  const SuperTexture* t = m_faces[0]->material->textures[kTextureBase];
  // Face 0 stands for all six, as FreeTextures empties their handles together. A face with no
  // record at all does not trigger a reload.
  if (t && !t->handle && m_texturelist) LoadTextures(FindList(m_texturelist));
}

void SkyBox::Render(GKGL* gl, int pass) {
  if (!gl) return;
  if (!((pass == 0 && m_blend == 0) || (pass == 1 && m_blend != 0))) return;
  const bool blackened = gl->GetOption(25) == 1;
  float saved[4] = {};
  if (blackened) {
    // Only face 0's colour is saved and later given to every face, so the six must share one
    // colour, as SetColor and SetWhite leave them. Alpha is kept: (1, 1, 1, 0.5) draws as (0, 0,
    // 0, 0.5).
    std::memcpy(saved, m_faces[0]->material->diffuse, sizeof saved);
    SetColor({0, 0, 0, saved[3]});
  }
  Float3 eye;
  Float3 target, up;
  gl->GetLookAt(2, &eye, &target, &up);
  gl->PushMatrix();
  gl->LoadIdentity();
  // Moving the cube to the eye cancels the camera's own movement, so its faces never come nearer;
  // only turning the view shows other parts.
  gl->Translate(&eye);
  gl->RotateQuaternion(&m_orientation);
  m_boxmesh->Render(gl, 0);
  m_boxmesh->Render(gl, 1);
  gl->PopMatrix();
  if (blackened) SetColor({saved[0], saved[1], saved[2], saved[3]});
}

void SkyBox::Draw(GKGL* gl) {
  // Both passes are offered and Render's blend test lets exactly one of them draw.
  Render(gl, 0);
  Render(gl, 1);
}

void SkyBox::Post(int list) { GKObject::Post(list == -2 ? -2 : 3); }

// Maps list numbers just as Post does, so a box posted with 5 and unposted with 0 uses list 3 both
// times.
void SkyBox::Unpost(int list) { GKObject::Unpost(list == -2 ? -2 : 3); }
