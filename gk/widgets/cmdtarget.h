#pragma once
// The receiver of commands and input: every widget and the session's input
// manager. A target sends its commands to its owner with its id as the
// sender; the keyboard focus and the pointer capture are each held by one
// target at a time.
#include <cstdint>

#include "gk/widgets/wndtypes.h"

class CmdTarget;

// The sender value a command carries.
using CmdId = uint64_t;

// Told once when a target dies, before its memory goes.
class CmdDestroyListener {
 public:
  virtual ~CmdDestroyListener() = default;
  virtual void OnTargetDestroyed(CmdTarget* target) = 0;
};

// The holders of the keyboard focus and the pointer capture; null when none.
// Game thread only.
extern CmdTarget* FocusTarget;
extern CmdTarget* CaptureTarget;

// A target's reference to another (its owner) that the other's death
// clears: each target lists the references naming it and empties them as
// it dies, so a window that outlives the one it sends to (a dialog whose
// parent dialog went, a widget a script gave another owner) sends nothing.
class CmdTargetRef {
 public:
  CmdTargetRef() = default;
  CmdTargetRef(const CmdTargetRef&) = delete;
  CmdTargetRef& operator=(const CmdTargetRef&) = delete;
  ~CmdTargetRef() { Reset(nullptr); }

  CmdTargetRef& operator=(CmdTarget* target) {
    Reset(target);
    return *this;
  }
  operator CmdTarget*() const { return m_target; }
  CmdTarget* operator->() const { return m_target; }
  CmdTarget* get() const { return m_target; }

 protected:
  void Reset(CmdTarget* target);

 private:
  friend class CmdTarget;

  CmdTarget* m_target = nullptr;
  CmdTargetRef* m_prev = nullptr;
  CmdTargetRef* m_next = nullptr;
};

// The same for a target of a known kind (a menu's submenu, a dialog
// window's menu bar): null from the target's destruction on.
template <class T>
class CmdTargetRefTo {
 public:
  CmdTargetRefTo() = default;
  CmdTargetRefTo(const CmdTargetRefTo&) = delete;
  CmdTargetRefTo& operator=(const CmdTargetRefTo&) = delete;

  CmdTargetRefTo& operator=(T* target) {
    m_ref = target;
    return *this;
  }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  T* get() const { return static_cast<T*>(m_ref.get()); }

 private:
  CmdTargetRef m_ref;
};

// A target's owner. Commands go up the chain of owners, and some come back
// down as answers that are sent up again (an edit's scroll): an owner that
// is the target itself or whose chain of owners leads back to it would send
// round without end, so it is refused with one logged line and the target
// keeps the owner it had. Every chain of owners stays free of loops.
class CmdOwnerRef : public CmdTargetRef {
 public:
  explicit CmdOwnerRef(const CmdTarget* holder) : m_holder(holder) {}

  CmdOwnerRef& operator=(CmdTarget* target);

 private:
  const CmdTarget* m_holder;
};

class CmdTarget {
 public:
  CmdTarget();
  CmdTarget(const CmdTarget&) = delete;
  CmdTarget& operator=(const CmdTarget&) = delete;
  // Clears the focus and capture holders and every owner reference when
  // they name this target, then tells the destroy listener.
  virtual ~CmdTarget();

  // Commands from the targets this one owns; those it does not know are
  // dropped.
  virtual void HandleCommand(CmdId sender, int32_t code, const CmdData* data);
  virtual void Reserved() {}
  // Input; each answers nonzero when it took the event. The base takes
  // nothing.
  virtual int HandleChar(int32_t code);
  virtual int HandleKey(int32_t key, int32_t pressed, int32_t mods);
  virtual int HandleMouseMove(float x, float y, int32_t mods);
  virtual int HandleMouseButton(int32_t code, float x, float y, int32_t mods);
  // Takes the focus: the former holder is told it lost it and its owner
  // gets WNDCMD_FOCUS/FOCUS_LOST; then this target's owner gets
  // WNDCMD_FOCUS/FOCUS_GAINED (also when this target held it already).
  // Returns the former holder.
  virtual CmdTarget* SetFocus();
  // Takes the focus from whoever holds it, whatever target it is called on.
  virtual void KillFocus();
  // The focus left this target.
  virtual void OnKillFocus() {}
  // Returns the former capture holder.
  virtual CmdTarget* SetCapture();
  // No capture afterwards, whoever held it.
  virtual void ReleaseCapture();

  // Sends a command to the owner, with this target's id as the sender.
  void SendToOwner(int32_t code, const CmdData& data = CmdData{}) const;
  // Empties every reference naming this target (as its death does): no
  // target sends to it any more.
  void ForgetReferrers();

  CmdId id;
  CmdOwnerRef owner{this};
  CmdDestroyListener* destroyListener = nullptr;

 private:
  friend class CmdTargetRef;
  // The references naming this target, newest first.
  CmdTargetRef* m_referrers = nullptr;
};
