#pragma once
// Stand-in for the window toolkit's command and input receiver: focus and
// capture holders and the focus hand-over, without owners' focus-change
// commands or destroy listeners. The window toolkit replaces this header.
#include <cstdint>

class CmdTarget;

// The holders of the keyboard focus and the pointer capture; null when none.
inline CmdTarget* FocusTarget = nullptr;
inline CmdTarget* CaptureTarget = nullptr;

class CmdTarget {
 public:
  CmdTarget() = default;
  CmdTarget(const CmdTarget&) = delete;
  CmdTarget& operator=(const CmdTarget&) = delete;
  virtual ~CmdTarget() {
    if (FocusTarget == this) FocusTarget = nullptr;
    if (CaptureTarget == this) CaptureTarget = nullptr;
  }

  virtual int HandleChar(int32_t) { return 0; }
  virtual int HandleKey(int32_t, int32_t, int32_t) { return 0; }
  virtual int HandleMouseMove(float, float, int32_t) { return 0; }
  virtual int HandleMouseButton(int32_t, float, float, int32_t) { return 0; }
  // Makes this the focus holder; the former holder is told it lost the
  // focus. Returns the former holder.
  virtual CmdTarget* SetFocus() {
    CmdTarget* former = FocusTarget;
    if (former == this) return former;
    FocusTarget = this;
    if (former) former->OnKillFocus();
    return former;
  }
  virtual void KillFocus() {
    if (FocusTarget != this) return;
    FocusTarget = nullptr;
    OnKillFocus();
  }
  virtual void OnKillFocus() {}
  virtual CmdTarget* SetCapture() {
    CmdTarget* former = CaptureTarget;
    CaptureTarget = this;
    return former;
  }
  virtual void ReleaseCapture() { CaptureTarget = nullptr; }
};
