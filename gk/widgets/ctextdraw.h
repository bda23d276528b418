#pragma once
// Stand-in for the window toolkit's text widget: it keeps its text, place,
// alignment, height and shown flag, measures the text by a fixed advance of
// half the font height per character, and draws nothing. The window toolkit
// replaces this header.
#include <string>

#include "gk/standins.h"

class GKGL;

class CTextDraw {
 public:
  explicit CTextDraw(const char* text, float x = 0, float y = 0, int alignment = 0, int fontHeight = 16)
      : m_text(text ? text : ""), m_x(x), m_y(y), m_alignment(alignment), m_fontHeight(fontHeight) {}
  CTextDraw(const CTextDraw&) = delete;
  CTextDraw& operator=(const CTextDraw&) = delete;
  virtual ~CTextDraw() = default;

  void Show() { m_shown = true; }
  void Hide() { m_shown = false; }
  bool IsShown() const { return m_shown; }
  // Frees the text's drawing batches.
  void FreeTextBatches() {}

  void SetPosition(float x, float y) {
    m_x = x;
    m_y = y;
  }
  // Replaces the text; the drawing batches are made again at the next draw.
  void SetText(const char* text) {
    m_text = text ? text : "";
    ++m_rebuilds;
  }
  float GetTextWidth() const { return static_cast<float>(m_text.size()) * static_cast<float>(m_fontHeight) * 0.5f; }
  void Draw(GKGL* /*gl*/) {
    if (m_shown) NoteStandInCall("CTextDraw::Draw");
  }

  const std::string& Text() const { return m_text; }
  float X() const { return m_x; }
  float Y() const { return m_y; }
  int Alignment() const { return m_alignment; }
  int FontHeight() const { return m_fontHeight; }
  // How often the text was replaced.
  int Rebuilds() const { return m_rebuilds; }

 private:
  std::string m_text;
  float m_x;
  float m_y;
  int m_alignment;
  int m_fontHeight;
  int m_rebuilds = 0;
  bool m_shown = true;
};
