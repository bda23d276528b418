#pragma once
// The CLIPBOARD selection for the X11 back end: text the program sets is
// offered to other clients (as UTF-8 and Latin-1), text another client
// holds is asked for with a bounded wait. The program's text stays in the
// process as well; it is what reading gives when no other client answers.
// Text is 8-bit (Latin-1) on the program's side.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/x11xlib.h"

namespace plat::x11 {

class X11Connection;

class X11Clipboard {
 public:
  // Text longer than this is neither offered nor read.
  static constexpr size_t kLimit = 1 << 20;

  // On the X thread: makes the hidden window that owns and receives
  // selections.
  explicit X11Clipboard(X11Connection& connection);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // On the X thread. Null empties the clipboard (and gives up the
  // selection). The selection is taken at the server's present time: the
  // time of the program's last input event may be older than another
  // client's claim, which would then be refused.
  bool Set(const std::string* text);
  // On the X thread: the selection owner's text, waiting up to waitMs for
  // its answer; the process's own text when there is no other owner or it
  // does not answer in time.
  std::optional<std::string> Get(uint32_t waitMs);
  // Selection events for the clipboard's window; false for any other.
  bool Handle(const XEvent& event);

  // The process's own text, from any thread.
  std::optional<std::string> Local() const;
  Window window() const { return m_window; }

 private:
  bool Request(Atom target, uint32_t waitMs, std::optional<std::string>* out, bool* answered);
  void Answer(const XSelectionRequestEvent& request);

  X11Connection& m_connection;
  Window m_window = 0;
  mutable std::mutex m_lock;
  std::optional<std::string> m_text;
  bool m_owner = false;
};

}  // namespace plat::x11
