#pragma once
// A plain text label with an optional coloured background. Hit testing
// stops at it.
#include <cstdint>
#include <memory>

#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class GKGL;

class GKLabel : public GKWnd {
 public:
  static constexpr float kDefaultFontHeight = 16;

  explicit GKLabel(const char* text = nullptr, CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  ~GKLabel() override;

  // Made on the first colour with alpha above 0 (alpha blended over the
  // label's rectangle); once made it takes every colour, clear ones too.
  void SetBackground(const float rgba[4]);
  CTextDraw* Text() const { return m_text.get(); }
  GKIcon* Background() const { return m_background.get(); }

  // ---- Window slots.
  // The background, then the text.
  void Draw(GKGL* gl) override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;

  // 0 centred, 1 left, 2 right.
  int32_t alignment = CTextDraw::kAlignCentre;
  float fontHeight = kDefaultFontHeight;

 private:
  void MakeText(const char* text);

  WindowPtr<CTextDraw> m_text;
  WindowPtr<GKIcon> m_background;
};
