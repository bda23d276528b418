/*
 * Shows a string over an optional tinted rectangle by owning a text window and an icon, each made
 * when first needed. The label keeps the alignment and font height itself, so values set before
 * any text exists reach the text when MakeText runs. Size, alignment and text changes all end in
 * SetPosition, which places both parts again.
 */
#include "gk/widgets/gklabel.h"
#include "gk/widgets/propertyvalue.h"

#include <cstring>

namespace {

using widgetprop::ReadFloat;
using widgetprop::ReadInt;


}  // namespace

GKLabel::GKLabel(const char* text, CmdTarget* ownerTarget, GKWnd* parentWindow)
    : GKWnd(ownerTarget, parentWindow, WNDKIND_LABEL, WNDFLAG_GROUP | WNDFLAG_SHOWN) {
  atomic = 1;
  if (text) MakeText(text);
}

GKLabel::~GKLabel() {
  m_text.reset();
  m_background.reset();
}

void GKLabel::MakeText(const char* text) {
  m_text = MakeWindow<CTextDraw>(text, x, y, 0, fontHeight, nullptr, this);
  m_text->alignment = alignment;
  m_text->textFlags |= CTextDraw::kWordWrap;
  m_text->MarkForRebuild();
}

void GKLabel::SetBackground(const float rgba[4]) {
  if (!m_background) {
    // The negated test turns away a NaN alpha as well as one of 0 or less.
    if (!(rgba[3] > 0)) return;
    m_background = MakeWindow<GKIcon>(nullptr, this, this);
    m_background->SetPosition(x, y);
    m_background->SetSize(width, height);
    const int32_t blend = kBlendModeAlpha;
    m_background->SetProperty(WNDPROP_BLENDMODE, &blend);
  }
  m_background->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GKLabel::Draw(GKGL* gl) {
  if (!gl) return;
  if (m_background && m_background->IsShown() && !m_background->ClipIsEmpty()) m_background->Draw(gl);
  if (m_text && m_text->IsShown() && !m_text->ClipIsEmpty()) m_text->Draw(gl);
}

void GKLabel::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  if (m_text) {
    // The text is marked for a rebuild only when its alignment differs, so a plain move does not
    // ask for one.
    if (m_text->alignment != alignment) {
      m_text->alignment = alignment;
      m_text->MarkForRebuild();
    }
    m_text->SetPosition(x, y);
  }
  if (m_background) {
    m_background->SetPosition(x, y);
    m_background->SetSize(width, height);
  }
}

void GKLabel::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  // SetPosition with the same point carries the new size to the background.
  SetPosition(x, y);
}

void GKLabel::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_FGCOLOR: {
      const auto* c = static_cast<const float*>(value);
      // Without text there is nothing to hold the colour, and it is not kept for later as the font
      // height is.
      if (m_text) m_text->SetColor(c[0], c[1], c[2], c[3]);
      return;
    }
    case WNDPROP_BGCOLOR:
      SetBackground(static_cast<const float*>(value));
      return;
    case WNDPROP_LABEL:
    case WNDPROP_TEXT: {
      const char* text = *static_cast<const char* const*>(value);
      if (!m_text) {
        // A label made without text shows the first one it is given.
        if (!text) return;
        MakeText(text);
      } else {
        // A null string counts as an empty one; the same text again ends here, before SetText and
        // the placing below.
        if (m_text->text == (text ? text : "")) return;
        m_text->SetText(text);
      }
      SetPosition(x, y);
      return;
    }
    case WNDPROP_ALIGNMENT: {
      const int32_t a = ReadInt(value);
      // Values outside 0 to 2, such as 7 or -1, fall back to centred.
      alignment = a >= 0 && a <= 2 ? a : CTextDraw::kAlignCentre;
      SetPosition(x, y);
      return;
    }
    case WNDPROP_FONTSIZE:
      std::memcpy(&fontHeight, value, sizeof fontHeight);
      if (m_text) m_text->SetProperty(property, value);
      return;
    case WNDPROP_FONTNAME:
    case WNDPROP_HIGHLIGHTCOLOR:
      if (m_text) m_text->SetProperty(property, value);
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKLabel::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_FGCOLOR: {
      float* block = *static_cast<float**>(out);
      if (block) {
        static constexpr float kWhite[4] = {1, 1, 1, 1};
        std::memcpy(block, m_text ? m_text->color : kWhite, 4 * sizeof(float));
      }
      return WNDPROPTYPE_BLOCK;
    }
    case WNDPROP_LABEL: {
      // The caller gets a pointer into the text window's own string, good only until that text
      // changes or goes.
      const char* text = m_text ? m_text->text.c_str() : "";
      std::memcpy(out, &text, sizeof text);
      return WNDPROPTYPE_STRING;
    }
    case WNDPROP_ALIGNMENT:
      std::memcpy(out, &alignment, sizeof alignment);
      return WNDPROPTYPE_INT;
    default:
      return GKWnd::GetProperty(property, out);
  }
}
