#pragma once
// The vertical or horizontal scroll bar of edits, lists, trees and toolkit
// canvases: a skinned track, two arrows and a thumb. It reports what the
// user does to its owner as scroll commands and moves only when the owner
// answers with a position (property 10), except while the content coasts
// after a flick. Held arrows repeat.
#include <cstdint>

#include "gk/widgets/gkwnd.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKGL;

// The width the toolkit gives the scroll bars of its edits, lists and
// canvases; the toolkit's default font size sets it.
extern float g_default_scrollbar_width;

class GKScrollBar : public GKWnd {
 public:
  enum Part : int { kTrack = 0, kArrow1, kArrow2, kThumb, kArrow1Lit, kArrow2Lit, kParts };
  enum DragMode : int32_t { kNoDrag = 0, kThumbDrag, kArrow1Held, kArrow2Held };
  static constexpr int kQuads = 8;
  static constexpr int32_t kImageFlags = static_cast<int32_t>(0xe8000110u);
  static constexpr uint32_t kMaterialFlags = 45;
  // The track's and thumb's end caps, along the bar.
  static constexpr float kCap = 8;
  static constexpr float kRepeatDelay = 0.38f;
  static constexpr float kRepeatInterval = 0.05f;
  static constexpr float kFlingStep = 1.0f / 30.0f;
  static constexpr float kFlingDecay = 0.8f;
  static constexpr float kFlingStop = 0.1f;
  static constexpr float kFlingLimit = 400;

  GKScrollBar(CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKScrollBar(const GKScrollBar&) = delete;
  GKScrollBar& operator=(const GKScrollBar&) = delete;
  ~GKScrollBar() override;

  // A maximum below the minimum becomes the minimum (logged); a page size
  // not above 0 or above the maximum becomes the maximum. The position goes
  // to the minimum.
  void SetRange(float newMinimum, float newMaximum, float newPageSize);
  // Clamped to the range; the thumb follows.
  void SetPos(float newPosition);
  void SetImage(int part, const char* name);
  SuperTexture* Image(int part) const { return part >= 0 && part < kParts ? m_parts[part].textures[kTextureBase] : nullptr; }
  SuperMaterial& PartMaterial(int part) { return m_parts[part]; }
  const GKPrimitive& Quad(int i) const { return m_quads[i].primitive; }
  bool QuadVisible(int i) const { return m_quads[i].visible; }
  // The bar's length along its axis.
  float Length() const { return horizontal ? width : height; }

  // ---- GKObject and window slots.
  // Arrow repeat and coasting.
  void Update(float dt) override;
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  // Drag-scrolling of the content; pan commands climb to the parent.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  int32_t style = 0;  // 0 with arrows
  int32_t horizontal = 0;
  float arrow1End = 0, arrow2Start = 0, trackLength = 0;
  float thumbStart = 0, thumbEnd = 0;
  float minimum = 0, maximum = 0, pageSize = 1, position = 0;
  float thumbFraction = 1;
  int32_t dragMode = kNoDrag;
  float dragStartCoord = 0, dragStartValue = 0;
  int32_t hoverArrow = 0;
  float flingVelocity = 0, flingClock = 0;
  float repeatClock = 0;
  int32_t lastDragTime = 0;

 private:
  struct QuadSlot {
    float positions[12] = {};
    float texcoords[8] = {};
    GKPrimitive primitive;
    bool visible = false;
  };
  // Arrows, track and thumb from the window's rectangle and the style.
  void LayOut();
  // Quad i over [a0, a1] along the bar with v from v0 to v1.
  void PlaceQuad(int i, float a0, float a1, float v0, float v1);
  // The three pieces from a0 to a1 into quads first..first + 2.
  void PlacePieces(int first, float a0, float a1);
  void ComputeFraction();
  float Clamp(float value) const;
  float Along(float px, float py) const { return horizontal ? px : py; }
  void Send(int32_t code);
  void SendScrolled(float value);

  SuperMaterial m_parts[kParts];
  QuadSlot m_quads[kQuads];
};
