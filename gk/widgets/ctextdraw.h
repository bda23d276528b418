#pragma once
// Stand-in for the window toolkit's text widget: it keeps its text and shown
// flag and draws nothing. The window toolkit replaces this header.
#include <string>

class CTextDraw {
 public:
  explicit CTextDraw(const char* text, int fontHeight = 16) : m_text(text ? text : ""), m_fontHeight(fontHeight) {}
  CTextDraw(const CTextDraw&) = delete;
  CTextDraw& operator=(const CTextDraw&) = delete;
  virtual ~CTextDraw() = default;

  void Show() { m_shown = true; }
  void Hide() { m_shown = false; }
  bool IsShown() const { return m_shown; }
  // Frees the text's drawing batches.
  void FreeTextBatches() {}

 private:
  std::string m_text;
  [[maybe_unused]] int m_fontHeight;
  bool m_shown = true;
};
