#pragma once
// The software mouse cursor: a window that draws the current one of its
// images at the pointer, offset by the image's hot spot, as a 2-D quad after
// every dialog. One global cursor lives while the session does.
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/widgets/gkwnd.h"
#include "include/gkprimitive.h"

struct SuperMaterial;
struct SuperTexture;

class GMouse : public GKWnd {
 public:
  // Texture load flags and material flags of the cursor images.
  static constexpr int32_t kImageFlags = static_cast<int32_t>(0xE8000110u);
  static constexpr uint32_t kMaterialFlags = 61;
  // A negative alpha in SetImageColor draws the image additively.
  static constexpr uint32_t kAdditiveMaterialFlags = 31;

  // A null-terminated list of texture names and one hot spot per image
  // (two fractions of the image size); both are kept for Clone. The first
  // image is selected.
  GMouse(const char* const* imageNames, const float* hotSpots);
  // Releases every image's texture.
  ~GMouse() override;

  GKObject* Clone() override;
  void Draw(GKGL* gl) override;
  // The image size, not the window's.
  void SetSize(float width, float height) override;
  // The cursor position.
  void GetPosition(float* outX, float* outY) override;
  virtual void SetCursorPosition(float x, float y);

  // Ignored unless 0 <= index < ImageCount().
  void SelectCursor(int32_t index);
  // Fractions of the image size; the pixels are floored.
  void SetHotSpot(float fx, float fy);
  // A new texture (none for a null name) and hot spot for one image; a name
  // that does not load changes nothing. Ignored for an index out of range.
  void SetImage(int32_t index, const char* name, float hotX, float hotY);
  // The image's colour; a negative alpha stores -alpha with the additive
  // flags. Ignored for an index out of range.
  void SetImageColor(int32_t index, float r, float g, float b, float a);
  // Shows the named texture through the spare material; false (nothing
  // changed) when it does not load.
  bool SetCustomImage(const char* name);

  void SetVisible(bool on) { m_visible = on; }
  bool IsVisible() const { return m_visible; }
  void SetModeScale(float sx, float sy) { m_modeScale[0] = sx, m_modeScale[1] = sy; }
  void SetBaseScale(float sx, float sy) { m_baseScale[0] = sx, m_baseScale[1] = sy; }
  // The marker of the head-steered pointer: the current image about the
  // origin of the driver's current transform, in the 3-D pass.
  void DrawMarker(GKGL* gl);

  int32_t ImageCount() const { return static_cast<int32_t>(m_images.size()); }
  // -1 while the spare material shows.
  int32_t CurrentIndex() const { return m_currentIndex; }
  SuperMaterial* CurrentMaterial() const { return m_current; }
  SuperMaterial* ImageMaterial(int32_t index) const;
  SuperMaterial* SpareMaterial() const { return m_spare.get(); }
  float CursorX() const { return m_cursorX; }
  float CursorY() const { return m_cursorY; }
  float HotSpotX() const { return m_hotX; }
  float HotSpotY() const { return m_hotY; }
  float ImageWidth() const { return m_imageWidth; }
  float ImageHeight() const { return m_imageHeight; }
  const char* const* ImageNames() const { return m_names; }

 private:
  struct Image {
    std::unique_ptr<SuperMaterial> material;
    float hotX = 0, hotY = 0;
  };
  static void ReleaseMaterialTexture(SuperMaterial& material);
  // The quad's corners from the position, hot spot, size and scales.
  void FillQuad(float x, float y);

  const char* const* m_names;
  const float* m_hotSpotsGiven;
  std::vector<Image> m_images;
  std::unique_ptr<SuperMaterial> m_spare;
  SuperMaterial* m_current = nullptr;
  int32_t m_currentIndex = -1;
  float m_cursorX = 0, m_cursorY = 0;
  float m_hotX = 0, m_hotY = 0;
  float m_imageWidth = 0, m_imageHeight = 0;
  float m_baseScale[2] = {1, 1};
  float m_modeScale[2] = {1, 1};
  bool m_visible = true;
  GKPrimitive m_quad;
  float m_positions[12] = {};
  float m_texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
};

// The one software cursor while the session lives; null otherwise.
extern GMouse* g_mouse_cursor;

// SetImage on the global cursor; nothing without one.
void SetCursorImage(int32_t index, const char* name, float hotX, float hotY);

// The pointer is steered by head tracking; hovering a window then gives it
// the focus. Game thread only.
extern uint8_t g_head_mouse_mode;
// Sets the flag and the global cursor's mode scale (0.25 on, 1 off).
void EnableHeadMouseMode(bool on);
