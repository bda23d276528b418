#pragma once
// Stand-in for the window toolkit's progress bar: it keeps its four image
// parts (a reference on each texture), the colours of its fill and of its
// remainder, its value range, place, size and shown flag, and draws nothing.
// The window toolkit replaces this header.
#include <cstdint>
#include <string>

#include "gk/standins.h"
#include "gk/supervisor/supervisor.h"

class GKGL;

class GKProgressbar {
 public:
  // Image 0 is the empty remainder, 1 the fill, 2 and 3 the range band.
  static constexpr int kParts = 4;
  static constexpr int32_t kImageFlags = static_cast<int32_t>(0xE8000111u);

  GKProgressbar() = default;
  GKProgressbar(const GKProgressbar&) = delete;
  GKProgressbar& operator=(const GKProgressbar&) = delete;
  virtual ~GKProgressbar() {
    for (int i = 0; i < kParts; ++i) SetPartTexture(i, nullptr);
  }

  // The part's texture becomes the named one; the former one is released.
  void SetImage(int part, const char* name) {
    if (part < 0 || part >= kParts) return;
    SuperTexture* texture = g_supervisor && name ? g_supervisor->GetTexture(name, kImageFlags) : nullptr;
    SetPartTexture(part, texture);
    if (texture) g_supervisor->ReleaseTexture(texture);
    needsLayout = 1;
  }
  // Parts 2 and 3 show the named texture.
  void SetFillImage(const char* name) {
    SetImage(2, name);
    SetImage(3, name);
  }
  // Takes a reference on the texture and releases the part's former one.
  void SetPartTexture(int part, SuperTexture* texture) {
    if (part < 0 || part >= kParts) return;
    if (texture) ++texture->references;
    SuperTexture* former = m_parts[part];
    m_parts[part] = texture;
    if (former && g_supervisor) g_supervisor->ReleaseTexture(former);
  }
  SuperTexture* PartTexture(int part) const { return part >= 0 && part < kParts ? m_parts[part] : nullptr; }

  // A toolkit colour text ("r g b a *") for one part.
  void SetPartColor(int part, const char* color) {
    if (part >= 0 && part < kParts) m_colors[part] = color ? color : "";
  }
  const std::string& PartColor(int part) const { return m_colors[part >= 0 && part < kParts ? part : 0]; }

  void SetPosition(float x, float y) {
    m_x = x;
    m_y = y;
    needsLayout = 1;
  }
  void SetSize(float width, float height) {
    m_width = width;
    m_height = height;
    needsLayout = 1;
  }
  float X() const { return m_x; }
  float Y() const { return m_y; }
  float Width() const { return m_width; }
  float Height() const { return m_height; }

  void Show() { m_shown = true; }
  void Hide() { m_shown = false; }
  bool IsShown() const { return m_shown; }

  void Draw(GKGL* /*gl*/) {
    needsLayout = 0;
    NoteStandInCall("GKProgressbar::Draw");
  }

  float value = 0;
  float minimum = 0;
  float maximum = 1;
  float rangeFactor = 1;
  int32_t needsLayout = 1;

 private:
  SuperTexture* m_parts[kParts] = {};
  std::string m_colors[kParts];
  float m_x = 0;
  float m_y = 0;
  float m_width = 0;
  float m_height = 0;
  bool m_shown = true;
};
