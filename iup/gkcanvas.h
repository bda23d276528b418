#pragma once
// The widget of a toolkit "canvas" element: a drawing area with optional
// border lines and scroll bars, and line drawings described by a short
// text. Its redraws, scrolling and keys become the element's callbacks.
// Game thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkscrollbar.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class GKCanvas : public GKWnd {
 public:
  // Part flags.
  static constexpr uint32_t kBorder = 0x20;
  static constexpr uint32_t kHorizontalBar = 0x2000000;
  static constexpr uint32_t kVerticalBar = 0x1000000;

  GKCanvas(uint32_t partFlags, CmdTarget* owner);
  ~GKCanvas() override;

  // The line drawings of the text; null or empty leaves none.
  void SetLines(const char* text);

  GKScrollBar* HBar() const { return m_hBar.get(); }
  GKScrollBar* VBar() const { return m_vBar.get(); }
  GK2DLine* BorderLine(int i) const { return m_border[static_cast<size_t>(i)].get(); }
  const std::vector<WindowPtr<GK2DLine>>& Lines() const { return m_lines; }

  // ---- Window slots.
  void Draw(GKGL* gl) override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  // On the canvas (or with the capture): "MOTION_CB" and "BUTTON_CB".
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  float scrollBarWidth;

 private:
  void PlaceParts();

  WindowPtr<GK2DLine> m_border[4];
  WindowPtr<GKScrollBar> m_hBar;
  WindowPtr<GKScrollBar> m_vBar;
  std::vector<WindowPtr<GK2DLine>> m_lines;
};
