#pragma once
// Stand-in for the window toolkit's picture widget. The window toolkit
// replaces this header.

class GKIcon {
 public:
  GKIcon() = default;
  GKIcon(const GKIcon&) = delete;
  GKIcon& operator=(const GKIcon&) = delete;
  virtual ~GKIcon() = default;
};
