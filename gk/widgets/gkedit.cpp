/*
 * Edits text held in a buffer of fixed capacity, on one line or on several wrapped lines with a
 * scroll bar. Characters enter through HandleChar and editing keys through HandleKey; both change
 * m_buffer, m_length and m_caret and then call UpdateCaret, which scrolls the caret into view and
 * passes the text to m_text for drawing. A single line scrolls by m_firstVisible, a multiline text
 * by scrollPosition, which SetScroll keeps within the range UpdateScrollRange measures. The buffer
 * has m_maxLength + 1 bytes with a terminator at m_length, and the caret lies between 0 and
 * m_length.
 */
#include "gk/widgets/gkedit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/propertyvalue.h"
#include "include/gkgl.h"

namespace {

using widgetprop::PutBlock;
using widgetprop::ReadFloat;
using widgetprop::ReadInt;
using widgetprop::ReadString;

// Returns the type tag along with the copy, so a GetProperty case can return the call directly.
int32_t PutInt(void* out, int32_t i) {
  std::memcpy(out, &i, sizeof i);
  return WNDPROPTYPE_INT;
}

// Accented Latin-1 letters lose their accents; everything else unprintable
// reads as "?".
struct FoldRange {
  // Both ends belong to the range: 0xC0 to 0xC5 become 'A', while 0xC6 is in no range and reads as
  // "?".
  uint8_t first, last;
  char to;
};
constexpr FoldRange kFolds[] = {
    {9, 9, '\t'},       {13, 13, '\n'},     {0xC0, 0xC5, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'},
    {0xCC, 0xCF, 'I'},  {0xD1, 0xD1, 'N'},  {0xD2, 0xD6, 'O'}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'},
    {0xE0, 0xE5, 'a'},  {0xE7, 0xE7, 'c'},  {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'}, {0xF1, 0xF1, 'n'},
    {0xF2, 0xF6, 'o'},  {0xF9, 0xFC, 'u'},  {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'}, {0x8A, 0x8A, 'z'},
    {0x8E, 0x8E, '~'},
};

// Keys a focused edit leaves to its parents.
bool PassedOnKey(int32_t key) {
  // The two range tests rely on the key codes between their ends being consecutive.
  if (key >= KEY_F1 && key <= KEY_F12) return true;
  if (key >= KEY_PAD_UP && key <= KEY_PAD_ENTER) return true;
  switch (key) {
    case KEY_PAD_A:
    case KEY_PAD_B:
    case KEY_PAD_X:
    case KEY_PAD_Y:
    case KEY_PAD_L1:
    case KEY_PAD_R1:
    case KEY_PAD_LEFTSTICK:
    case KEY_PAD_RIGHTSTICK:
      return true;
    default:
      return false;
  }
}

}  // namespace

char FoldTypedCharacter(int32_t code) {
  // Printable ASCII passes unchanged and the table is searched for other byte values. 0xE9 falls
  // in 0xE8 to 0xEB and gives 'e'; 300 is no byte and gives "?".
  if (code >= 32 && code <= 126) return static_cast<char>(code);
  if (code < 0 || code > 255) return '?';
  for (const FoldRange& f : kFolds) {
    if (code >= f.first && code <= f.last) return f.to;
  }
  return '?';
}

// The buffer gets one byte more than the longest text, so the terminator fits when the text is
// full. m_text is a child of m_textBox, not of the edit itself.
GKEdit::GKEdit(CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_EDIT, WNDFLAG_TABSTOP | WNDFLAG_BORDER | WNDFLAG_SHOWN),
      scrollBarWidth(g_default_scrollbar_width),
      m_frame(nullptr, this, this),
      m_textBox(this, this, WNDKIND_SEGMENTED, WNDFLAG_SHOWN),
      m_text(MakeWindow<CTextDraw>(&m_textBox, &m_textBox)),
      m_buffer(kDefaultMaxLength + 1, '\0') {
  atomic = 1;
  std::memcpy(m_frame.material.diffuse, normalFrameColor, sizeof normalFrameColor);
  const int32_t additive = 3;
  m_frame.SetProperty(WNDPROP_BLENDMODE, &additive);
  const float halves[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  std::memcpy(m_frame.slices, halves, sizeof halves);
  m_text->fontHeight = fontHeight;
  m_text->MarkForRebuild();
  const float lineColour[4] = {42 / 255.0f, 78 / 255.0f, 85 / 255.0f, 1.0f};
  for (auto& line : m_lines) {
    line = MakeWindow<GK2DLine>(false, this, this);
    std::memcpy(line->colour, lineColour, sizeof lineColour);
  }
  for (float& c : m_caretMaterial.diffuse) c = 1.0f;
  m_caretMaterial.flags = GKIcon::kMaterialFlags2D;
  m_caretPrimitive.type = kPrimLineList | kPrimScreenSpace;
  m_caretPrimitive.count = 2;
  // The primitive points at the edit's own position array and material, so DrawCaret moves the
  // caret by rewriting them in place.
  m_caretPrimitive.positions = m_caretPositions;
  m_caretPrimitive.material = &m_caretMaterial;
}

GKEdit::~GKEdit() {
  // The text may be a password: the memory it goes back to keeps it no more.
  explicit_bzero(m_buffer.data(), m_buffer.size());
  // The positions belong to the edit and not to the primitive, so the pointer is taken back before
  // the primitive is destroyed.
  m_caretPrimitive.positions = nullptr;
  // SetFocus turned character events on. An edit destroyed with the focus has to turn them off
  // itself.
  if (Focused()) {
    if (GKGL* gl = Driver()) gl->EnableCharEvents(0);
  }
  m_backing.reset();
  m_scrollBar.reset();
  for (auto& line : m_lines) line.reset();
  // The text goes while m_textBox, its parent, still exists.
  m_text.reset();
  m_label.reset();
}

// Gives null when there is no supervisor, so callers test the result before use.
GKGL* GKEdit::Driver() { return g_supervisor ? g_supervisor->CurrentGKGL() : nullptr; }

// ---- Text.

void GKEdit::ShowText() {
  // A single line hands over just the text from m_firstVisible on. Character 0 of m_text is then
  // character m_firstVisible of the buffer, an offset CaretAt and DrawCaret have to account for.
  const char* from = multiline ? m_buffer.data() : m_buffer.data() + m_firstVisible;
  if (password)
    m_text->SetMaskedText(from);
  else
    m_text->SetText(from);
}

void GKEdit::SetText(const char* newText) {
  const char* bytes = newText ? newText : "";
  const size_t before = m_length;
  // Text beyond m_maxLength is cut off. The caret goes to the end, and UpdateCaret moves
  // m_firstVisible on from 0 until that end is in view.
  m_length = std::min<size_t>(std::strlen(bytes), m_maxLength);
  std::memcpy(m_buffer.data(), bytes, m_length);
  // Nothing of a longer text before it stays behind its end.
  if (before > m_length) explicit_bzero(m_buffer.data() + m_length, before - m_length);
  m_buffer[m_length] = '\0';
  m_firstVisible = 0;
  m_caret = static_cast<int32_t>(m_length);
  UpdateCaret();
  UpdateScrollRange();
}

void GKEdit::AppendText(const char* more) {
  if (!more) return;
  // m_length does not exceed m_maxLength, so the unsigned subtraction cannot wrap. With a maximum
  // of 10 and 8 characters present, "abcd" adds "ab". The caret stays where it was, unlike in
  // InsertText.
  const size_t n = std::min<size_t>(std::strlen(more), m_maxLength - m_length);
  std::memcpy(m_buffer.data() + m_length, more, n);
  m_length += n;
  m_buffer[m_length] = '\0';
  if (multiline) {
    ShowText();
    UpdateScrollRange();
  } else {
    UpdateCaret();
  }
}

void GKEdit::InsertText(const char* more) {
  if (more) {
    const size_t room = m_maxLength - m_length;
    std::string kept;
    // At most room bytes of the source are read, so what is kept fits even when no '\r' is
    // dropped.
    for (size_t i = 0; i < room && more[i]; ++i) {
      if (more[i] != '\r') kept.push_back(more[i]);
    }
    char* at = m_buffer.data() + m_caret;
    // The tail moves with its terminator, hence the + 1. Inserting "XY" into "abcd" at caret 1
    // moves the 4 bytes of "bcd" and its terminator up by 2, giving "aXYbcd" with the caret at 3.
    // The ranges overlap, so it must be memmove.
    std::memmove(at + kept.size(), at, m_length - static_cast<size_t>(m_caret) + 1);
    std::memcpy(at, kept.data(), kept.size());
    m_length += kept.size();
    m_caret += static_cast<int32_t>(kept.size());
  }
  UpdateCaret();
  UpdateScrollRange();
}

void GKEdit::InsertCharacter(char c) {
  // A full buffer drops the character silently. The display is not refreshed here; HandleChar does
  // that with UpdateCaret.
  if (static_cast<uint32_t>(m_caret) == m_maxLength || m_length >= m_maxLength) return;
  char* at = m_buffer.data() + m_caret;
  std::memmove(at + 1, at, m_length - static_cast<size_t>(m_caret) + 1);
  *at = c;
  ++m_length;
  ++m_caret;
}

void GKEdit::RemoveAt(int32_t index) {
  char* at = m_buffer.data() + index;
  // The index must be below m_length, which the callers check. The count takes in the terminator:
  // removing index 1 of "abcd" moves the 3 bytes of "cd" and its end. The caret is left to the
  // caller.
  std::memmove(at, at + 1, m_length - static_cast<size_t>(index));
  --m_length;
}

void GKEdit::SetMaxLength(int32_t value) {
  if (value < 0 || value > kMaxLengthLimit) {
    LogPrintf(g_game_log, "gkedit: maximum length %d out of 0..%d, clamped\n", value, kMaxLengthLimit);
    value = std::clamp(value, 0, kMaxLengthLimit);
  }
  // The new buffer starts zero-filled, so the copied text is terminated without a further write. A
  // maximum of 0 still leaves one byte for the terminator.
  std::vector<char> buffer(static_cast<size_t>(value) + 1, '\0');
  m_length = std::min<size_t>(m_length, static_cast<size_t>(value));
  std::memcpy(buffer.data(), m_buffer.data(), m_length);
  m_buffer.swap(buffer);
  // After the swap this local holds the old storage, which is wiped before it is given back.
  explicit_bzero(buffer.data(), buffer.size());
  m_maxLength = static_cast<uint32_t>(value);
  // The order matters: the caret is limited by the new length, and the first visible character by
  // the new caret.
  m_caret = std::min(m_caret, static_cast<int32_t>(m_length));
  m_firstVisible = std::min(m_firstVisible, m_caret);
  UpdateCaret();
  UpdateScrollRange();
}

void GKEdit::SetLabel(const char* labelText) {
  if (!labelText) {
    m_label.reset();
  } else {
    if (!m_label) {
      m_label = MakeWindow<CTextDraw>(this, this);
      m_label->fontHeight = fontHeight;
      m_label->MarkForRebuild();
    }
    m_label->SetText(labelText);
  }
  // The label's width shifts the rest of the edit, so size and position are applied again with
  // unchanged numbers. SetPosition is also what places a label just made.
  SetSize(width, height);
  SetPosition(x, y);
}

void GKEdit::SetFontSize(float height) {
  fontHeight = height;
  // The parameter hides the member height here; Layout below works with the member.
  m_text->SetProperty(WNDPROP_FONTSIZE, &height);
  if (m_label) m_label->SetProperty(WNDPROP_FONTSIZE, &height);
  Layout();
}

void GKEdit::SetTextColor(const float rgba[4]) {
  m_text->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  // The caret takes the text's colour but stays opaque when the text is translucent.
  caretColor[0] = rgba[0], caretColor[1] = rgba[1], caretColor[2] = rgba[2], caretColor[3] = 1.0f;
}

void GKEdit::SetBorderColor(const float rgba[4]) {
  for (auto& line : m_lines) std::memcpy(line->colour, rgba, 4 * sizeof(float));
}

void GKEdit::SetMultiline(bool indent) {
  m_text->textFlags |= CTextDraw::kWordWrap | (indent ? CTextDraw::kIndentContinuation : 0);
  m_text->MarkForRebuild();
  multiline = 1;
  // The scroll bar and its backing are made on the first call and reused after that. The backing
  // copies the frame's texture and colour as they are at this moment.
  if (!m_scrollBar) {
    m_scrollBar = MakeWindow<GKScrollBar>(this, this);
    m_backing = MakeWindow<GKIcon>(nullptr, this, this);
    m_backing->SetTextureRect(1, 0, 1, 1);
    m_backing->SetTexture(m_frame.Texture());
    const float* c = m_frame.material.diffuse;
    m_backing->SetColor(c[0], c[1], c[2], c[3]);
  }
  // Layout narrows the text box to leave room for the scroll bar, ShowText hands over the text,
  // and the range can be measured only after both.
  Layout();
  ShowText();
  UpdateScrollRange();
}

void GKEdit::SetSegmented(const float fractions[4]) {
  std::memcpy(m_frame.slices, fractions, sizeof m_frame.slices);
  // Without a texture the scales stay 0. Setting WNDPROP_IMAGE later fills them in from the new
  // texture's size.
  m_frame.scaleX = m_frame.scaleY = 0;
  if (const SuperTexture* texture = m_frame.Texture()) {
    m_frame.scaleX = static_cast<float>(texture->width);
    m_frame.scaleY = static_cast<float>(texture->height);
  }
  m_frame.SetSize(m_frame.width, m_frame.height);
}

void GKEdit::SetPassword(bool on) {
  password = on ? 1 : 0;
  // Masking happens as the text is handed to m_text, so a change of mode has to hand it over
  // again.
  ShowText();
}

// ---- Layout and scrolling.

void GKEdit::Layout() {
  const float label = LabelWidth(), b = Border();
  // The extents stop at 0, so an edit narrower than its label gets no negative width. With width
  // 200, label 40 and border 1, w is 159: the border runs from x + 40 to x + 199 and the frame
  // starts at x + 41, 158 wide.
  const float w = std::max(width - label - b, 0.0f);
  const float h = std::max(height - b, 0.0f);
  m_lines[0]->SetPosition(x + label, y);
  m_lines[0]->SetSize(w, 0);
  m_lines[1]->SetPosition(x + label + w, y);
  m_lines[1]->SetSize(0, h);
  m_lines[2]->SetPosition(x + label + w, y + h);
  m_lines[2]->SetSize(-w, 0);
  m_lines[3]->SetPosition(x + label, y + h);
  m_lines[3]->SetSize(0, -h);
  m_frame.SetPosition(x + label + b, y + b);
  m_textBox.SetPosition(x + label + b + marginX, y + b + marginY);
  // A multiline text stays where its scroll position put it.
  if (multiline)
    m_text->SetPosition(x + marginX + b, y - scrollPosition + marginY + b);
  else
    m_text->SetPosition(x + label + b + marginX, y + b + marginY);
  float frameWidth = w - b;
  // The frame ends where the scroll bar begins, and the text box takes its width from it.
  if (multiline && m_scrollBar) frameWidth -= scrollBarWidth;
  m_frame.SetSize(frameWidth, h - b);
  m_textBox.SetSize(frameWidth - 2 * marginX, h - b - 2 * marginY);
}

void GKEdit::UpdateScrollRange() {
  if (!multiline) return;
  const float b = Border();
  const float visible = height - 2 * (b + marginY);
  // Index -1 asks LocateChar for the end of the text, so ey is the top of the last line and one
  // fontHeight more gives the total. With a last line at 180, a font height of 20 and 100 visible,
  // the total is 200 and the range 100.
  int32_t end = -1;
  float ex = 0, ey = 0;
  m_text->LocateChar(&end, &ex, &ey, 0);
  const float total = ey + fontHeight;
  scrollRange = std::max(total - visible, 0.0f);
  // The text window spans its lines: scrolled above the box, its clip
  // rectangle is still the part of the box its lines cover, so the window
  // is drawn rather than culled as one that shows nothing.
  if (m_text->width != m_textBox.width || m_text->height != total) m_text->SetSize(m_textBox.width, total);
  if (m_scrollBar) {
    m_scrollBar->SetPosition(x + width - scrollBarWidth - b, y + b);
    m_scrollBar->SetSize(scrollBarWidth, height - 2 * b);
    // The test of total avoids a division by zero. In the example above the last argument is 100 *
    // 100 / 200 = 50.
    m_scrollBar->SetRange(0, scrollRange, total > 0 ? scrollRange * visible / total : 0.0f);
    m_backing->SetPosition(x + width - scrollBarWidth - b, y + b);
    m_backing->SetSize(scrollBarWidth, height - 2 * b);
  }
  // The range may have shrunk, so the old position is applied again to be clamped and to move the
  // text.
  SetScroll(scrollPosition);
}

void GKEdit::SetScroll(float p) {
  // A single line scrolls by its first visible character, not by a position.
  if (!multiline) return;
  // The clamp needs a range that is not negative, which UpdateScrollRange sees to. It yields
  // exactly scrollRange at the end, so the comparison below is reliable.
  p = std::clamp(p, 0.0f, scrollRange);
  // The owner hears BOTTOM at the end of the range and TOP at any other position, the middle
  // included. A text that fits has range 0 and reports BOTTOM. UpdateScrollRange comes through
  // here too, so edits and layout changes also send it.
  SendToOwner(p == scrollRange ? WNDCMD_BOTTOM : WNDCMD_TOP);
  scrollPosition = p;
  const float b = Border();
  m_text->SetPosition(x + marginX + b, y - p + marginY + b);
  if (m_scrollBar) m_scrollBar->SetPos(p);
}

// Puts the caret within the text, then scrolls until it shows. On a single line m_firstVisible
// first goes back in steps of kScrollBackStep until it lies before the caret or reaches 0, so some
// text before the caret shows; then it moves forward as far as the width demands.
void GKEdit::UpdateCaret() {
  m_caret = std::clamp(m_caret, 0, static_cast<int32_t>(m_length));
  if (multiline) {
    ShowText();
    // The text and range must be current before the caret is located, because LocateChar measures
    // what m_text holds and the scroll position decides m_text->y.
    UpdateScrollRange();
    int32_t index = m_caret;
    float cx = 0, cy = 0;
    m_text->LocateChar(&index, &cx, &cy, 0);
    const float top = cy + m_text->y;
    const float lineHeight = m_text->LineHeight();
    if (top < y) {
      // The caret's line lies above the edit, so it becomes the top line.
      SetScroll(cy);
      return;
    }
    const float bottom = top + lineHeight;
    // With the edit from 0 to 100, a scroll position of 40 and a line bottom at 112, the scroll
    // below goes to 52, just enough to show the line.
    if (bottom < y + height) return;
    // The line's bottom meets the edit's bottom when the line fits in the
    // edit; a taller line becomes the top line.
    if (lineHeight <= height)
      SetScroll(scrollPosition + bottom - (y + height));
    else
      SetScroll(cy);
    return;
  }
  while (m_caret <= m_firstVisible && m_firstVisible > 0) m_firstVisible = std::max(m_firstVisible - kScrollBackStep, 0);
  const FontScale fs = m_text->Scale();
  float sum = marginX + LabelWidth();
  // The cast keeps bytes above 127 from becoming negative where char is signed.
  for (int32_t i = m_firstVisible; i < m_caret; ++i) sum += fs.Advance(static_cast<uint8_t>(m_buffer[static_cast<size_t>(i)]));
  const float room = width - 3 - marginX;
  // Characters leave at the front until the caret fits: with room 95, a sum of 120 and advances of
  // 10, three go and 90 remains. In an edit too narrow for any text, room is not positive and
  // nothing is skipped.
  while (room > 0 && sum > room && m_firstVisible < m_caret) {
    sum -= fs.Advance(static_cast<uint8_t>(m_buffer[static_cast<size_t>(m_firstVisible)]));
    ++m_firstVisible;
  }
  ShowText();
}

// ---- Geometry.

void GKEdit::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  if (m_label) m_label->SetPosition(x, y + Border());
  Layout();
  // Layout does not place the scroll bar and its backing; UpdateScrollRange does.
  UpdateScrollRange();
}

void GKEdit::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  Layout();
  // Starting from the first character again lets a wider edit show more of the text. UpdateCaret
  // then moves forward if the caret needs it.
  m_firstVisible = 0;
  UpdateScrollRange();
  // The text shown follows the first visible character.
  if (!multiline) UpdateCaret();
}

void GKEdit::UpdateLayout() {
  GKWnd::UpdateLayout();
  Layout();
}

bool GKEdit::Inside(float px, float py) const {
  // A point must lie in the edit and in its clip rectangle, so a part of the edit that is clipped
  // away takes no clicks. The edit's right and bottom edges are outside, the clip's are inside.
  return px >= x && px < x + width && py >= y && py < y + height && px >= clip[0] && px <= clip[2] &&
         py >= clip[1] && py <= clip[3];
}

// ---- Drawing.

void GKEdit::SetFrameColor(const float rgba[4]) { std::memcpy(m_frame.material.diffuse, rgba, 4 * sizeof(float)); }

void GKEdit::Draw(GKGL* gl) {
  if (!gl || ClipIsEmpty()) return;
  const bool focused = Focused();
  // The parts are drawn from back to front: frame, text, label, scroll bar, then the caret and the
  // border on top.
  if (m_frame.IsShown()) m_frame.Draw(gl);
  if (focused && readOnly) {
    // The read-only focus: a faint additive overlay instead of a caret.
    float saved[4];
    // The overlay is the same frame drawn a second time with another colour and blend mode. Both
    // are put back afterwards, or the next draw would start from the overlay's look.
    std::memcpy(saved, m_frame.material.diffuse, sizeof saved);
    const uint32_t savedFlags = m_frame.material.flags;
    const float grey = m_frame.Texture() ? 1.0f : 0.5f;
    const float overlay[4] = {grey, grey, grey, 0.15f};
    SetFrameColor(overlay);
    const int32_t additive = 3;
    m_frame.SetProperty(WNDPROP_BLENDMODE, &additive);
    m_frame.Draw(gl);
    SetFrameColor(saved);
    m_frame.material.flags = savedFlags;
  }
  if (m_textBox.IsShown()) m_textBox.Draw(gl);
  if (m_label && m_label->IsShown()) m_label->Draw(gl);
  if (m_backing && m_backing->IsShown()) m_backing->Draw(gl);
  if (m_scrollBar && m_scrollBar->IsShown()) {
    m_scrollBar->Draw(gl);
    if (focused && readOnly) {
      // The scroll bar gets the same second pass. The colour and flags of its parts are the two
      // fields changed, and so the two restored.
      SuperMaterial saved[GKScrollBar::kParts];
      for (int i = 0; i < GKScrollBar::kParts; ++i) saved[i] = m_scrollBar->PartMaterial(i);
      for (int i = 0; i < GKScrollBar::kParts; ++i) {
        SuperMaterial& m = m_scrollBar->PartMaterial(i);
        const float overlay[4] = {1, 1, 1, 0.15f};
        std::memcpy(m.diffuse, overlay, sizeof overlay);
        m.flags = 3 | GKIcon::kMaterialFlags2D;
      }
      m_scrollBar->Draw(gl);
      for (int i = 0; i < GKScrollBar::kParts; ++i) {
        SuperMaterial& m = m_scrollBar->PartMaterial(i);
        std::memcpy(m.diffuse, saved[i].diffuse, sizeof m.diffuse);
        m.flags = saved[i].flags;
      }
    }
  }
  if (focused && !readOnly) DrawCaret(gl);
  // The border is skipped when its top left corner is already beyond the clip's right or bottom
  // edge.
  if ((flags & WNDFLAG_BORDER) && !(m_lines[0]->x >= clip[2] || m_lines[0]->y >= clip[3])) {
    for (auto& line : m_lines) line->Draw(gl);
  }
}

void GKEdit::DrawCaret(GKGL* gl) {
  const float lineHeight = m_text->LineHeight();
  float cx = 0, top = 0;
  if (multiline) {
    int32_t index = m_caret;
    float lx = 0, ly = 0;
    m_text->LocateChar(&index, &lx, &ly, 0);
    // The half puts the line through the middle of a pixel.
    cx = lx + m_text->x + 0.5f;
    top = ly + m_text->y + 0.5f;
  } else {
    const float b = Border();
    // m_text starts at the first visible character, so just the characters from there to the caret
    // are measured. A width of 23.4 at x 10 with no label, margin 2 and border 1 gives floor(33.4)
    // + 3 + 0.5 = 36.5.
    cx = std::floor(m_text->GetTextWidth(m_caret - m_firstVisible) + x + LabelWidth()) + marginX + b + 0.5f;
    top = y + marginY + b + 0.5f;
  }
  float bottom = top + lineHeight;
  if (cx < clip[0] || cx > clip[2] || bottom < clip[1] || top > clip[3]) return;
  // A caret partly outside the clip is shortened to it; one wholly outside was left out above.
  top = std::max(top, clip[1]);
  bottom = std::min(bottom, clip[3]);
  const float v[6] = {cx, top, 0, cx, bottom, 0};
  std::memcpy(m_caretPositions, v, sizeof v);
  std::memcpy(m_caretMaterial.diffuse, caretColor, sizeof caretColor);
  gl->SetMaterial(&m_caretMaterial);
  gl->DrawPrimitive(&m_caretPrimitive, 1);
  gl->SetMaterial(nullptr);
}

// ---- Properties.

void GKEdit::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BLENDMODE:
      m_frame.SetProperty(property, value);
      if (m_backing) m_backing->SetProperty(property, value);
      return;
    case WNDPROP_FGCOLOR:
      SetTextColor(static_cast<const float*>(value));
      return;
    case WNDPROP_BGCOLOR:
      // Both colours are replaced, so after this focus and hover no longer change the frame's
      // colour.
      std::memcpy(normalFrameColor, value, sizeof normalFrameColor);
      std::memcpy(highlightFrameColor, value, sizeof highlightFrameColor);
      SetFrameColor(static_cast<const float*>(value));
      m_frame.SetProperty(property, value);
      if (m_backing) m_backing->SetProperty(property, value);
      return;
    case WNDPROP_LABEL:
      SetLabel(ReadString(value));
      return;
    case WNDPROP_ALIGNMENT:
      m_text->SetProperty(property, value);
      return;
    case WNDPROP_TEXT:
      SetText(ReadString(value));
      return;
    case WNDPROP_IMAGE:
      m_frame.SetProperty(property, value);
      if (m_backing) m_backing->SetProperty(property, value);
      if (const SuperTexture* texture = m_frame.Texture()) {
        // The slices are scaled by the texture's size, which may differ with each image.
        m_frame.scaleX = static_cast<float>(texture->width);
        m_frame.scaleY = static_cast<float>(texture->height);
        m_frame.SetSize(m_frame.width, m_frame.height);
      }
      return;
    case WNDPROP_WANTTAB:
      wantTab = ReadInt(value);
      return;
    case WNDPROP_FONTSIZE:
      SetFontSize(ReadFloat(value));
      return;
    case WNDPROP_FONTNAME:
      m_text->SetProperty(property, value);
      if (m_label) m_label->SetProperty(property, value);
      Layout();
      return;
    case WNDPROP_PASSWORD:
      SetPassword(ReadInt(value) != 0);
      return;
    case WNDPROP_READONLY:
      readOnly = ReadInt(value) != 0 ? 1 : 0;
      return;
    case WNDPROP_IMAGESCROLLUP:
    case WNDPROP_IMAGESCROLLUPMOUSEOVER:
    case WNDPROP_IMAGESCROLLDOWN:
    case WNDPROP_IMAGESCROLLDOWNMOUSEOVER:
    case WNDPROP_IMAGESCROLLLEFT:
    case WNDPROP_IMAGESCROLLLEFTMOUSEOVER:
    case WNDPROP_IMAGESCROLLRIGHT:
    case WNDPROP_IMAGESCROLLRIGHTMOUSEOVER:
    case WNDPROP_IMAGESCROLLBACKGROUND:
    case WNDPROP_IMAGESCROLLTHUMB:
      // The scroll bar exists only after SetMultiline, so images set before that have no effect.
      if (m_scrollBar) m_scrollBar->SetProperty(property, value);
      return;
    case WNDPROP_SCROLLBARWIDTH:
      // The width is kept even without a scroll bar, and Layout uses it once there is one.
      scrollBarWidth = ReadFloat(value);
      if (m_scrollBar) {
        Layout();
        UpdateScrollRange();
      }
      return;
    case WNDPROP_MAXCHARS:
      SetMaxLength(ReadInt(value));
      return;
    case WNDPROP_CARET: {
      const int32_t at = ReadInt(value);
      const auto length = static_cast<int32_t>(m_length);
      // -1, and any place past the text, is its end.
      m_caret = at < 0 || at > length ? length : at;
      UpdateCaret();
      return;
    }
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKEdit::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_IMAGE:
    case WNDPROP_BLENDMODE:
      return m_frame.GetProperty(property, out);
    case WNDPROP_FGCOLOR:
      PutBlock(out, m_text->color);
      return WNDPROPTYPE_BLOCK;
    case WNDPROP_TEXT: {
      // The caller gets a pointer into the edit's buffer, not a copy. SetMaxLength replaces the
      // buffer, so the pointer must not be kept across it.
      const char* text = m_buffer.data();
      std::memcpy(out, &text, sizeof text);
      return WNDPROPTYPE_STRING;
    }
    case WNDPROP_WANTTAB:
      return PutInt(out, wantTab);
    case WNDPROP_PASSWORD:
      return PutInt(out, password);
    case WNDPROP_READONLY:
      return PutInt(out, readOnly);
    case WNDPROP_SCROLLSTATE:
      return PutInt(out, scrollRange > 0 ? 1 : 0);
    case WNDPROP_OVERSCROLLBAR: {
      float point[2];
      // Here out carries a point in, and the answer is the returned type alone: INT over the
      // scroll bar, NONE elsewhere.
      std::memcpy(point, out, sizeof point);
      return m_scrollBar && m_scrollBar->HitTest(point[0], point[1]) ? WNDPROPTYPE_INT : WNDPROPTYPE_NONE;
    }
    case WNDPROP_MAXCHARS:
      return PutInt(out, static_cast<int32_t>(m_maxLength));
    default:
      return GKWnd::GetProperty(property, out);
  }
}

// ---- Commands.

void GKEdit::HandleCommand(CmdId, int32_t code, const CmdData* data) {
  const CmdData d = data ? *data : CmdData{};
  switch (code) {
    case WNDCMD_LINEUP:
      // The scrolling commands may overshoot either end, as SetScroll clamps the result.
      SetScroll(scrollPosition - fontHeight);
      return;
    case WNDCMD_LINEDOWN:
      SetScroll(scrollPosition + fontHeight);
      return;
    case WNDCMD_PAGEUP:
      SetScroll(scrollPosition - height / 2);
      return;
    case WNDCMD_PAGEDOWN:
      SetScroll(scrollPosition + height / 2);
      return;
    case WNDCMD_TOP:
      SetScroll(0);
      return;
    case WNDCMD_BOTTOM:
      SetScroll(scrollRange);
      return;
    case WNDCMD_SCROLLED:
      // A NaN would pass through the clamp unchanged and spoil the scroll position, so values that
      // are not finite are dropped.
      if (std::isfinite(d.Float(0))) SetScroll(d.Float(0));
      return;
    case WNDCMD_DRAGSCROLLBEGIN:
    case WNDCMD_DRAGSCROLLMOVE:
    case WNDCMD_DRAGSCROLLEND:
      if (m_scrollBar) m_scrollBar->HandleCommand(id, code, &d);
      return;
    case WNDCMD_PANBEGIN:
    case WNDCMD_PANTRACK:
    case WNDCMD_PANEND:
      if (parent) parent->HandleCommand(id, code, &d);
      return;
    default:
      return;
  }
}

// ---- Characters and keys.

void GKEdit::CopyToClipboard() {
  GKGL* gl = Driver();
  if (!gl) return;
  // In password mode a fixed text goes to the clipboard in place of the contents.
  const char* text = password ? kMaskedClipboard : m_buffer.data();
  gl->SetClipboardText(text, static_cast<uint32_t>(std::strlen(text)));
}

void GKEdit::Paste() {
  GKGL* gl = Driver();
  if (!gl) return;
  char* clip = gl->GetClipboardText();
  if (!clip) return;
  // Pasted text keeps to what typing could give: no colour escapes, and no
  // tabs or line feeds in a single line.
  std::string typed;
  for (const char* p = clip; *p; ++p) {
    const auto c = static_cast<uint8_t>(*p);
    // '\r' is dropped before folding, which would turn it into a line feed. "a\r\nb" thus becomes
    // two lines in a multiline edit and "ab" in a single line.
    if (c == '\r') continue;
    if ((c == '\t' || c == '\n') && !multiline) continue;
    typed.push_back(c == '\t' || c == '\n' ? static_cast<char>(c) : FoldTypedCharacter(c));
  }
  // The driver allocated the text, so the driver frees it, once the copy in typed is complete.
  gl->FreeClipboardText(clip);
  InsertText(typed.c_str());
}

int GKEdit::HandleChar(int32_t code) {
  // Code 3 is Ctrl+C. It comes before the read-only test, so read-only text can still be copied.
  if (code == 3) {
    CopyToClipboard();
    return 1;
  }
  if (readOnly) return 0;
  switch (code) {
    case 9:
      if (multiline)
        InsertCharacter('\t');
      else if (wantTab) {
        CmdData data;
        data.words[0] = m_caret;
        // A single line takes no tab character. With wantTab set, the owner gets the caret
        // position instead and may complete the word.
        SendToOwner(WNDCMD_TABCOMPLETE, data);
      }
      break;
    case 13:
      if (multiline)
        InsertCharacter('\n');
      else
        SendToOwner(WNDCMD_ENTER);
      break;
    case 22:
      Paste();
      break;
    // Code 24 is Ctrl+X, which copies and then clears the whole text, as there is no selection.
    // Zeroing the used bytes also puts the terminator at the start.
    case 24:
      CopyToClipboard();
      explicit_bzero(m_buffer.data(), m_length);
      m_length = 0;
      m_caret = 0;
      m_firstVisible = 0;
      break;
    // Backspace, Escape and Delete are handled as keys in HandleKey. Without these cases their
    // character codes would be inserted as "?".
    case 8:
    case 27:
    case 127:
      break;
    default:
      InsertCharacter(FoldTypedCharacter(code));
      break;
  }
  UpdateCaret();
  // Typing cancels the request that a press or the hotkey left to take the focus again on release.
  takeFocusOnRelease = 0;
  return 1;
}

int GKEdit::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (!pressed) return GKWnd::HandleKey(key, pressed, mods);
  if (!Focused()) {
    // The hotkey is compared in lower case on both sides, so Shift makes no difference.
    if (hotkey != 0 && LowerKeyCode(key) == LowerKeyCode(hotkey)) {
      SetFocus();
      takeFocusOnRelease = 1;
      return 1;
    }
    return GKWnd::HandleKey(key, pressed, mods);
  }
  // Read-only text with a scroll bar has no caret to move, so the keys scroll. An arrow key that
  // can scroll no further goes on to the base class.
  if (readOnly && m_scrollBar) {
    switch (key) {
      case KEY_PAGEUP:
        HandleCommand(id, WNDCMD_PAGEUP, nullptr);
        return 1;
      case KEY_PAGEDOWN:
        HandleCommand(id, WNDCMD_PAGEDOWN, nullptr);
        return 1;
      case KEY_END:
        HandleCommand(id, WNDCMD_BOTTOM, nullptr);
        return 1;
      case KEY_HOME:
        HandleCommand(id, WNDCMD_TOP, nullptr);
        return 1;
      case KEY_UP:
      case KEY_RIGHT:
      case KEY_PAD_UP:
        if (scrollPosition > 0) {
          HandleCommand(id, WNDCMD_LINEUP, nullptr);
          return 1;
        }
        break;
      case KEY_LEFT:
      case KEY_DOWN:
      case KEY_PAD_DOWN:
        if (scrollPosition < scrollRange) {
          HandleCommand(id, WNDCMD_LINEDOWN, nullptr);
          return 1;
        }
        break;
      default:
        break;
    }
    return GKWnd::HandleKey(key, pressed, mods);
  }
  const auto length = static_cast<int32_t>(m_length);
  CmdData keyData;
  keyData.words[0] = key;
  switch (key) {
    case KEY_BACKSPACE:
      // The caret steps back first and the character there goes: with "abcd" and the caret at 2,
      // 'b' is removed and the caret ends at 1.
      if (!readOnly && m_caret > 0) RemoveAt(--m_caret);
      break;
    case KEY_TAB:
    case KEY_PAGEUP:
    case KEY_PAGEDOWN:
      if (!readOnly && !multiline) {
        SendToOwner(WNDCMD_EDITKEY, keyData);
        // The owner hears of the key first. The base class gets it too, unless wantTab is set and
        // Ctrl is not held.
        if (!(wantTab && !(mods & KEYMOD_CTRL))) GKWnd::HandleKey(key, pressed, mods);
      }
      break;
    case KEY_ESCAPE:
      SendToOwner(WNDCMD_ESCAPE);
      break;
    case KEY_END:
      m_caret = length;
      break;
    case KEY_HOME:
      m_caret = 0;
      m_firstVisible = 0;
      break;
    case KEY_LEFT:
      if (m_caret > 0) --m_caret;
      break;
    case KEY_RIGHT:
      if (m_caret < length) ++m_caret;
      break;
    case KEY_UP:
    case KEY_DOWN:
      if (multiline) {
        int32_t index = m_caret;
        float cx = 0, cy = 0;
        m_text->LocateChar(&index, &cx, &cy, 0);
        // The caret's index is turned into a point, the point moved just into the neighbouring
        // line, and the point turned back into an index. With a line at 40 and a font height of
        // 20, Up looks at 39 and Down at 60.01.
        cy += key == KEY_UP ? -1.0f : fontHeight + 0.01f;
        m_text->LocateChar(&index, &cx, &cy, 1);
        m_caret = index;
      } else {
        SendToOwner(WNDCMD_EDITKEY, keyData);
      }
      break;
    case KEY_DELETE:
      if (!readOnly && length > 0 && m_caret < length) RemoveAt(m_caret);
      break;
    default:
      // Other keys are swallowed, so typing letters does not set off the parents' keys. The
      // letters themselves arrive through HandleChar.
      if (PassedOnKey(key)) return GKWnd::HandleKey(key, pressed, mods);
      break;
  }
  UpdateCaret();
  takeFocusOnRelease = 0;
  return 1;
}

// ---- Pointer.

int32_t GKEdit::CaretAt(float px, float py) {
  // CharIndexAt counts within the text shown: with m_firstVisible 5, the fourth character on
  // screen is index 3 + 5 = 8.
  const int32_t at = m_text->CharIndexAt(px, py) + (multiline ? 0 : m_firstVisible);
  return std::clamp(at, 0, static_cast<int32_t>(m_length));
}

int GKEdit::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (m_scrollBar) {
    // A wheel step scrolls like a page key. It counts as handled even when the pointer is outside
    // the edit.
    const int32_t wheel = code & MOUSE_WHEELUP ? WNDCMD_PAGEUP : code & MOUSE_WHEELDOWN ? WNDCMD_PAGEDOWN : 0;
    if (wheel) {
      if ((code & MOUSE_PRESSED) && IsEnabled() && Inside(px, py)) HandleCommand(id, wheel, nullptr);
      return 1;
    }
    // The scroll bar lies inside the edit's rectangle, so it is tested before the text.
    if (m_scrollBar->HitTest(px, py)) return m_scrollBar->HandleMouseButton(code, px, py, mods);
  }
  if (!(code & MOUSE_LEFT)) return 1;
  if (Inside(px, py) && IsEnabled()) {
    if (Focused()) {
      m_caret = CaretAt(px, py);
      takeFocusOnRelease = 0;
      UpdateCaret();
      return 1;
    }
    if (readOnly) return 0;
    if (code & MOUSE_PRESSED) {
      m_caret = CaretAt(px, py);
      SetFocus();
      takeFocusOnRelease = 1;
      UpdateCaret();
    } else if (takeFocusOnRelease) {
      // This is reached when the focus was lost between the press, or the hotkey, and the release.
      // An edit still focused was dealt with above.
      SetFocus();
    }
    return 1;
  }
  if ((code & MOUSE_PRESSED) && parent) {
    // A press outside the edit, or on a disabled one, gives the parent the focus and then the
    // event. A release there is swallowed.
    parent->SetFocus();
    return parent->HandleMouseButton(code, px, py, mods);
  }
  return 1;
}

int GKEdit::HandleMouseMove(float px, float py, int32_t mods) {
  if (m_scrollBar) {
    // The bar is told the pointer left on each move outside it, so its hover look does not linger
    // while the pointer is still over the text.
    if (m_scrollBar->HitTest(px, py))
      m_scrollBar->HandleMouseMove(px, py, mods);
    else
      m_scrollBar->OnMouseLeave();
  }
  return 0;
}

// ---- Focus and hover.

CmdTarget* GKEdit::SetFocus() {
  CmdTarget* former = GKWnd::SetFocus();
  // This follows the base call because a former holder that is also an edit turns character events
  // off in its OnKillFocus.
  if (GKGL* gl = Driver()) gl->EnableCharEvents(1);
  SetFrameColor(highlightFrameColor);
  return former;
}

void GKEdit::OnKillFocus() {
  SendToOwner(WNDCMD_EDITLOSTFOCUS);
  if (GKGL* gl = Driver()) gl->EnableCharEvents(0);
  SetFrameColor(normalFrameColor);
}

void GKEdit::OnMouseEnter() {
  GKWnd::OnMouseEnter();
  // A read-only edit does not light up under the pointer.
  if (!readOnly) SetFrameColor(highlightFrameColor);
}

void GKEdit::OnMouseLeave() {
  // An edit with the focus keeps its highlight when the pointer leaves; OnKillFocus takes it away.
  if (!Focused() && !readOnly) SetFrameColor(normalFrameColor);
  GKWnd::OnMouseLeave();
  if (m_scrollBar) m_scrollBar->OnMouseLeave();
}
