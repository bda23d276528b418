#pragma once
// Stand-in for the window toolkit's picture widget: it holds its texture (a
// reference on a shared SuperTexture), its texture rectangle, size, place and
// window properties, and draws itself as one 2-D strip: its texture's
// rectangle tinted by its colour (the colour alone without texture) at its
// place and size in render-target pixels, with the material flags property 71
// gives (no depth at all). No clipping, orientation, children or driver
// option. Like every window it is a scene object, so it can be posted on the
// overlay list. The window toolkit replaces this header.
#include <cstdint>
#include <map>

#include "gk/scene/gkobject.h"
#include "gk/standins.h"
#include "gk/supervisor/filledrect.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/wndtypes.h"

class CmdTarget;
class GKGL;
class GKWnd;

// The alpha-blending value of the blend-mode property.
constexpr int32_t kBlendModeAlpha = 33;

class GKIcon : public GKObject {
 public:
  // With an image name the icon shows that texture.
  explicit GKIcon(const char* image = nullptr, CmdTarget* /*owner*/ = nullptr, GKWnd* /*parent*/ = nullptr) {
    if (image) SetImage(image, 0);
  }
  GKIcon(const GKIcon&) = delete;
  GKIcon& operator=(const GKIcon&) = delete;
  ~GKIcon() override { SetTexture(nullptr); }

  GKObject* Clone() override { return nullptr; }
  void Update(float /*dt*/) override {}

  // Shows the named texture, loaded with the flags; none for a name that
  // gives no texture.
  void SetImage(const char* name, int32_t flags) {
    SuperTexture* texture = g_supervisor ? g_supervisor->GetTexture(name, flags) : nullptr;
    SetTexture(texture);
    if (texture) g_supervisor->ReleaseTexture(texture);
  }
  // Takes a reference on the new texture and releases the former one.
  void SetTexture(SuperTexture* texture) {
    if (texture) ++texture->references;
    SuperTexture* former = m_texture;
    m_texture = texture;
    if (former && g_supervisor) g_supervisor->ReleaseTexture(former);
  }
  SuperTexture* Texture() const { return m_texture; }

  void SetTextureRect(float u0, float v0, float u1, float v1) {
    m_textureRect[0] = u0;
    m_textureRect[1] = v0;
    m_textureRect[2] = u1;
    m_textureRect[3] = v1;
  }
  const float* TextureRect() const { return m_textureRect; }

  // The colour the picture is tinted with (a black fade: 0, 0, 0, alpha).
  void SetColor(float r, float g, float b, float a) {
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
  }
  const float* Color() const { return m_color; }

  // The window operations used on a picture.
  void SetProperty(int32_t property, int32_t value) { m_properties[property] = value; }
  int32_t Property(int32_t property) const {
    auto found = m_properties.find(property);
    return found != m_properties.end() ? found->second : 0;
  }
  void SetSize(float width, float height) {
    m_width = width;
    m_height = height;
  }
  void SetPosition(float x, float y) {
    m_x = x;
    m_y = y;
  }
  float Width() const { return m_width; }
  float Height() const { return m_height; }
  float X() const { return m_x; }
  float Y() const { return m_y; }
  void Draw(GKGL* gl) override {
    NoteStandInCall("GKIcon::Draw");
    DrawScreenRect(gl,
                   {m_x, m_y, m_width, m_height, m_color, m_texture, m_textureRect,
                    kMaterialNoDepthWrite | kMaterialNoDepthTest | static_cast<uint32_t>(Property(WNDPROP_BLENDMODE))});
  }

 private:
  SuperTexture* m_texture = nullptr;
  float m_textureRect[4] = {0, 0, 1, 1};
  float m_color[4] = {1, 1, 1, 1};
  std::map<int32_t, int32_t> m_properties;
  float m_width = 0;
  float m_height = 0;
  float m_x = 0;
  float m_y = 0;
};
