#pragma once
// The engine's text entry: a single line that scrolls sideways under its
// caret, or a word-wrapping box with a vertical scroll bar. It can show a
// label at its left, mask its text (password), refuse edits (read-only) and
// limit the text's length. There is a caret but no selection: the clipboard
// commands work on the whole text. Keys and characters reach it only while
// it holds the keyboard focus.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gkscrollbar.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKGL;

// The byte a typed or pasted character outside printable ASCII becomes.
char FoldTypedCharacter(int32_t code);

class GKEdit : public GKWnd {
 public:
  static constexpr uint32_t kDefaultMaxLength = 160;
  // The largest maximum length a property may set.
  static constexpr int32_t kMaxLengthLimit = 65535;
  // What the clipboard gets from a password edit.
  static constexpr const char* kMaskedClipboard = "************";
  // Steps back of the first visible character when the caret passes it.
  static constexpr int32_t kScrollBackStep = 8;

  GKEdit(CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKEdit(const GKEdit&) = delete;
  GKEdit& operator=(const GKEdit&) = delete;
  ~GKEdit() override;

  // At most the maximum length of it; the caret at the end.
  void SetText(const char* newText);
  // As much as fits; a multiline edit keeps its caret.
  void AppendText(const char* more);
  // At the caret, at most what fits, carriage returns dropped (they still
  // count against the room); the caret after it.
  void InsertText(const char* more);
  // Null removes the label.
  void SetLabel(const char* labelText);
  void SetFontSize(float height);
  void SetTextColor(const float rgba[4]);
  void SetBorderColor(const float rgba[4]);
  // One way: word wrapping and a scroll bar from now on.
  void SetMultiline(bool indent);
  void SetSegmented(const float fractions[4]);
  void SetPassword(bool on);
  // Clamped to 0..65535 (logged); the text is cut to it.
  void SetMaxLength(int32_t value);
  void Layout();
  // Brings the caret into view and shows the text from the first visible
  // character on.
  void UpdateCaret();
  void UpdateScrollRange();
  void SetScroll(float p);

  const char* Text() const { return m_buffer.data(); }
  size_t Length() const { return m_length; }
  uint32_t MaxLength() const { return m_maxLength; }
  int32_t Caret() const { return m_caret; }
  int32_t FirstVisible() const { return m_firstVisible; }
  bool Multiline() const { return multiline != 0; }
  bool Focused() const { return FocusTarget == this; }
  CTextDraw* TextDraw() const { return m_text.get(); }
  CTextDraw* Label() const { return m_label.get(); }
  GKScrollBar* ScrollBar() const { return m_scrollBar.get(); }
  GKIcon* ScrollBarBacking() const { return m_backing.get(); }
  GK2DLine* BorderLine(int i) const { return m_lines[i].get(); }
  GKSegmentedIcon& Frame() { return m_frame; }
  GKWnd& TextBox() { return m_textBox; }
  // The caret line as the last draw placed it.
  const GKPrimitive& CaretPrimitive() const { return m_caretPrimitive; }
  float ScrollRange() const { return scrollRange; }
  float ScrollPosition() const { return scrollPosition; }

  // ---- Window slots.
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleChar(int32_t code) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  CmdTarget* SetFocus() override;
  void OnKillFocus() override;

  float caretColor[4] = {1, 1, 1, 1};
  int32_t wantTab = 0;
  int32_t takeFocusOnRelease = 0;
  float highlightFrameColor[4] = {42 / 255.0f, 78 / 255.0f, 78 / 255.0f, 0.5f};
  float normalFrameColor[4] = {20 / 255.0f, 50 / 255.0f, 50 / 255.0f, 0.5f};
  float fontHeight = 16;
  float scrollRange = 0;
  float scrollPosition = 0;
  // Inset of the text in the frame; the toolkit layer writes them and then
  // calls Layout and UpdateScrollRange.
  float marginX = 0, marginY = 0;
  float scrollBarWidth;
  uint8_t password = 0;
  uint8_t readOnly = 0;
  uint8_t multiline = 0;

 private:
  float Border() const { return (flags & WNDFLAG_BORDER) ? 1.0f : 0.0f; }
  float LabelWidth() const { return m_label ? m_label->GetTextWidth() : 0.0f; }
  bool Inside(float px, float py) const;
  // The text the box shows: the whole text (multiline) or from the first
  // visible character on, masked in password mode.
  void ShowText();
  void InsertCharacter(char c);
  void RemoveAt(int32_t index);
  // The whole text, or the mask, to the clipboard.
  void CopyToClipboard();
  void Paste();
  // The character under a screen point.
  int32_t CaretAt(float px, float py);
  void SetFrameColor(const float rgba[4]);
  void DrawCaret(GKGL* gl);
  static GKGL* Driver();

  // Members that are children: built first, gone last.
  GKSegmentedIcon m_frame;
  GKWnd m_textBox;
  WindowPtr<CTextDraw> m_text;  // a child of the text box
  WindowPtr<CTextDraw> m_label;
  std::vector<char> m_buffer;
  size_t m_length = 0;
  uint32_t m_maxLength = kDefaultMaxLength;
  int32_t m_caret = 0;
  WindowPtr<GK2DLine> m_lines[4];
  WindowPtr<GKScrollBar> m_scrollBar;
  WindowPtr<GKIcon> m_backing;
  int32_t m_firstVisible = 0;
  float m_caretPositions[6] = {};
  GKPrimitive m_caretPrimitive;
  SuperMaterial m_caretMaterial;
};
