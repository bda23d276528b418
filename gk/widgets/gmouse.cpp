/*
 * Keeps one material per cursor image and draws the selected one as a four-corner strip, shifted
 * and scaled so that its hot spot lands on the cursor position. SelectCursor copies an image's
 * texture size and hot spot into the current state, and FillQuad turns that state into corners
 * whenever Draw or DrawMarker runs. A spare material outside the list carries a custom image.
 * Textures come from the supervisor and go back to it through ReleaseMaterialTexture, both when an
 * image is replaced and when the cursor is destroyed.
 */
#include "gk/widgets/gmouse.h"

#include <cmath>

#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

GMouse* g_mouse_cursor = nullptr;
uint8_t g_head_mouse_mode = 0;

namespace {

std::unique_ptr<SuperMaterial> MakeImageMaterial(SuperTexture* texture) {
  auto material = std::make_unique<SuperMaterial>();
  material->textures[kTextureBase] = texture;
  for (float& c : material->diffuse) c = 1.0f;
  material->flags = GMouse::kMaterialFlags;
  return material;
}

SuperTexture* LoadImageTexture(const char* name) {
  return name && g_supervisor ? g_supervisor->GetTexture(name, GMouse::kImageFlags) : nullptr;
}

}  // namespace

GMouse::GMouse(const char* const* imageNames, const float* hotSpots)
    : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN), m_names(imageNames), m_hotSpotsGiven(hotSpots) {
  for (size_t i = 0; imageNames && imageNames[i]; ++i) {
    Image image;
    // A name that does not load still gets an entry, with an empty texture slot, so that image i
    // keeps matching name i and hot spot pair i.
    image.material = MakeImageMaterial(LoadImageTexture(imageNames[i]));
    if (hotSpots) {
      image.hotX = hotSpots[2 * i];
      image.hotY = hotSpots[2 * i + 1];
    }
    m_images.push_back(std::move(image));
  }
  m_spare = MakeImageMaterial(nullptr);
  m_quad.type = kPrimTriangleStrip | kPrimScreenSpace;
  m_quad.count = 4;
  m_quad.positions = m_positions;
  m_quad.texcoords = m_texcoords;
  SelectCursor(0);
}

GMouse::~GMouse() {
  for (Image& image : m_images) ReleaseMaterialTexture(*image.material);
  ReleaseMaterialTexture(*m_spare);
  // Another cursor, such as the one this was cloned from, may be the global one; its pointer must
  // survive this destructor.
  if (g_mouse_cursor == this) g_mouse_cursor = nullptr;
}

void GMouse::ReleaseMaterialTexture(SuperMaterial& material) {
  SuperTexture*& texture = material.textures[kTextureBase];
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
  texture = nullptr;
}

// Built from the constructor's arguments alone: later image, colour and scale changes are not
// carried over, and the caller's two arrays must outlive every cursor that may still be cloned.
GKObject* GMouse::Clone() { return new GMouse(m_names, m_hotSpotsGiven); }

SuperMaterial* GMouse::ImageMaterial(int32_t index) const {
  return index >= 0 && index < ImageCount() ? m_images[static_cast<size_t>(index)].material.get() : nullptr;
}

void GMouse::SelectCursor(int32_t index) {
  if (index < 0 || index >= ImageCount()) return;
  const Image& image = m_images[static_cast<size_t>(index)];
  m_current = image.material.get();
  m_currentIndex = index;
  const SuperTexture* texture = m_current->textures[kTextureBase];
  m_imageWidth = texture ? static_cast<float>(texture->width) : 0.0f;
  m_imageHeight = texture ? static_cast<float>(texture->height) : 0.0f;
  SetHotSpot(image.hotX, image.hotY);
}

void GMouse::SetHotSpot(float fx, float fy) {
  // Uses the current image size, so the size has to be set first: a fraction of 0.3 on a 32-pixel
  // width gives 9.6, floored to 9.
  m_hotX = std::floor(fx * m_imageWidth);
  m_hotY = std::floor(fy * m_imageHeight);
  SetCursorPosition(m_cursorX, m_cursorY);
}

void GMouse::SetImage(int32_t index, const char* name, float hotX, float hotY) {
  if (index < 0 || index >= ImageCount()) return;
  SuperTexture* texture = nullptr;
  if (name) {
    texture = LoadImageTexture(name);
    // Loading comes before the release below, so a failed load leaves the old texture and hot spot
    // in place.
    if (!texture) return;
  }
  Image& image = m_images[static_cast<size_t>(index)];
  ReleaseMaterialTexture(*image.material);
  image.material->textures[kTextureBase] = texture;
  image.hotX = hotX;
  image.hotY = hotY;
  // Selecting again refreshes the cached size and hot spot. While the spare material shows, the
  // current index is -1 and never matches here.
  if (index == m_currentIndex) SelectCursor(index);
}

void GMouse::SetImageColor(int32_t index, float r, float g, float b, float a) {
  SuperMaterial* material = ImageMaterial(index);
  if (!material) return;
  material->diffuse[0] = r;
  material->diffuse[1] = g;
  material->diffuse[2] = b;
  material->diffuse[3] = a < 0 ? -a : a;
  material->flags = a < 0 ? kAdditiveMaterialFlags : kMaterialFlags;
}

bool GMouse::SetCustomImage(const char* name) {
  SuperTexture* texture = LoadImageTexture(name);
  if (!texture) return false;
  ReleaseMaterialTexture(*m_spare);
  m_spare->textures[kTextureBase] = texture;
  // Size and hot spot stay those of the image shown before, until SetSize and SetHotSpot change
  // them.
  m_current = m_spare.get();
  m_currentIndex = -1;
  return true;
}

void GMouse::SetSize(float w, float h) {
  m_imageWidth = w;
  m_imageHeight = h;
}

void GMouse::GetPosition(float* outX, float* outY) {
  if (outX) *outX = m_cursorX;
  if (outY) *outY = m_cursorY;
}

void GMouse::SetCursorPosition(float px, float py) {
  m_cursorX = px;
  m_cursorY = py;
}

void GMouse::FillQuad(float px, float py) {
  const float sx = m_baseScale[0] * m_modeScale[0], sy = m_baseScale[1] * m_modeScale[1];
  // The hot spot is scaled with the image, so the same image point stays under the pointer: at x
  // 100 with scale 0.25, hot spot 8 and width 32, the quad runs from 98 to 106.
  const float left = px - sx * m_hotX, top = py - sy * m_hotY;
  const float right = left + sx * m_imageWidth, bottom = top + sy * m_imageHeight;
  // Strip order: top-left, top-right, bottom-left, bottom-right.
  const float corners[12] = {left, top, 0, right, top, 0, left, bottom, 0, right, bottom, 0};
  std::copy(corners, corners + 12, m_positions);
}

void GMouse::Draw(GKGL* gl) {
  if (!gl || !m_visible || !m_current || !m_current->textures[kTextureBase]) return;
  FillQuad(m_cursorX, m_cursorY);
  m_quad.type = kPrimTriangleStrip | kPrimScreenSpace;
  m_quad.material = m_current;
  m_current->LoadTextures();
  gl->SetMaterial(m_current);
  gl->DrawPrimitive(&m_quad, 1);
  // The driver must not keep a material the cursor may free.
  gl->SetMaterial(nullptr);
}

void GMouse::DrawMarker(GKGL* gl) {
  if (!gl || !m_current || !m_current->textures[kTextureBase]) return;
  // About the cursor's own size on a 1920-wide screen at a 90-degree view:
  // the caller scales by distance and projection.
  constexpr float kUnitsPerPixel = 1.0f / 384.0f;
  // Position 0, 0 puts the hot spot, not the image's corner, on the origin. The corners overwrite
  // those of the last Draw, which fills them afresh each time.
  FillQuad(0, 0);
  for (int v = 0; v < 4; ++v) {
    m_positions[3 * v] *= kUnitsPerPixel;
    // Up on the screen is up in the world.
    m_positions[3 * v + 1] *= -kUnitsPerPixel;
  }
  m_quad.type = kPrimTriangleStrip;
  m_quad.material = m_current;
  m_current->LoadTextures();
  gl->SetMaterial(m_current);
  gl->DrawPrimitive(&m_quad, 1);
  gl->SetMaterial(nullptr);
  m_quad.type = kPrimTriangleStrip | kPrimScreenSpace;
}

void SetCursorImage(int32_t index, const char* name, float hotX, float hotY) {
  if (g_mouse_cursor) g_mouse_cursor->SetImage(index, name, hotX, hotY);
}

void EnableHeadMouseMode(bool on) {
  g_head_mouse_mode = on ? 1 : 0;
  const float scale = on ? 0.25f : 1.0f;
  if (g_mouse_cursor) g_mouse_cursor->SetModeScale(scale, scale);
}
