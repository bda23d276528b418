#pragma once
// A straight line between two points of the virtual screen, clipped to its
// parent: a one-pixel line, or a thin textured strip whose texture can crawl
// along it. Edit fields and lists draw their borders with plain ones; the
// toolkit's canvas and the navigation map draw both kinds. The pointer never
// hits a line.
#include <cstdint>

#include "gk/widgets/gkwnd.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKGL;

class GK2DLine : public GKWnd {
 public:
  static constexpr int32_t kTextureFlags = 0x101;

  // The line runs from the window's position by its size, which may be
  // negative in either axis.
  explicit GK2DLine(bool textured = false, CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GK2DLine(const GK2DLine&) = delete;
  GK2DLine& operator=(const GK2DLine&) = delete;
  ~GK2DLine() override;

  // Textured lines only. A name loads the texture and puts the line on the
  // update list (its texture crawls); null takes both away.
  void SetTexture(const char* name);
  SuperTexture* Texture() const { return m_material.textures[kTextureBase]; }
  // Re-cuts the line to its parent's clip rectangle; without a parent the
  // former geometry stays.
  void Layout();
  bool Hidden() const { return m_hidden != 0; }
  bool Textured() const { return m_textured != 0; }
  // The primitive as the next draw hands it to the driver.
  const GKPrimitive& Primitive() const { return m_primitive; }

  // ---- GKObject and window slots.
  // The texture's crawl.
  void Update(float dt) override;
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  // The blend mode (WNDPROP_BLENDMODE) goes to the material.
  void SetProperty(int32_t property, const void* value) override;
  bool HitTest(float, float) override { return false; }

  float colour[4] = {0.02f, 0.6f, 0.9f, 1.0f};
  // v runs from 10 x textureRepeat at the start to 0 at the end.
  float textureRepeat = 1.0f;
  float halfWidth = 0.004f;
  // 0..1, added to v every frame.
  float textureScroll = 0;

 private:
  void WriteTexCoords();

  float m_positions[12] = {};
  float m_texcoords[8] = {};
  GKPrimitive m_primitive;
  SuperMaterial m_material;
  int32_t m_hidden = 1;
  int32_t m_textured = 0;
  float m_vStart = 0, m_vEnd = 0;
};
