/*
 * Trades text with other X clients through the CLIPBOARD selection and keeps a copy in the process
 * to fall back on. Set stores the copy, then claims the selection; Handle later answers other
 * clients' requests from that copy while m_owner holds. Get goes the other way: it asks a foreign
 * owner through Request, first for UTF-8, then for Latin-1, and falls back to Local. m_lock guards
 * the text and the ownership flag and is not held across Xlib calls.
 */
#include "platform/x11clipboard.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/latin1.h"
#include "platform/x11connection.h"
#include "platform/x11xlib.h"

namespace plat::x11 {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

X11Clipboard::X11Clipboard(X11Connection& connection) : m_connection(connection) {
  // m_window stays 0 on a broken connection; Set and Get take that as the sign to work with the
  // process's own text alone.
  if (connection.Broken()) return;
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  m_window = XCreateWindow(connection.display(), connection.root(), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWEventMask, &attributes);
}

X11Clipboard::~X11Clipboard() {
  // The connection is held by reference and must outlive this object.
  if (m_window != 0 && !m_connection.Broken()) XDestroyWindow(m_connection.display(), m_window);
}

std::optional<std::string> X11Clipboard::Local() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text;
}

bool X11Clipboard::Set(const std::string* text) {
  {
    // The lock ends with this block, so a thread calling Local does not wait for the server round
    // trips below.
    std::lock_guard<std::mutex> guard(m_lock);
    if (text) {
      m_text = *text;
    } else {
      m_text.reset();
    }
  }
  if (m_connection.Broken() || m_window == 0) return true;  // the process's own text still serves
  Display* display = m_connection.display();
  const Atom clipboard = m_connection.atoms().clipboard;
  if (!text) {
    // The owner is checked first because setting None at CurrentTime would also end another
    // client's claim.
    if (XGetSelectionOwner(display, clipboard) == m_window) XSetSelectionOwner(display, clipboard, None, CurrentTime);
    std::lock_guard<std::mutex> guard(m_lock);
    m_owner = false;
    return true;
  }
  XSetSelectionOwner(display, clipboard, m_window, CurrentTime);
  // XSetSelectionOwner does not tell whether the claim held, so the owner is read back.
  const bool owner = XGetSelectionOwner(display, clipboard) == m_window;
  if (!owner) std::fprintf(stderr, "x11: the display refused the clipboard to the program\n");
  std::lock_guard<std::mutex> guard(m_lock);
  m_owner = owner;
  return true;
}

std::optional<std::string> X11Clipboard::Get(uint32_t waitMs) {
  if (m_connection.Broken() || m_window == 0) return Local();
  Display* display = m_connection.display();
  const Window owner = XGetSelectionOwner(display, m_connection.atoms().clipboard);
  // Asking our own window would wait for an answer that only Handle, on this same thread, could
  // send.
  if (owner == None || owner == m_window) return Local();
  // Both forms share one deadline: with waitMs 1000 and UTF-8 refused after 300 ms, Latin-1 gets
  // the remaining 700.
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (Atom target : {m_connection.atoms().utf8String, static_cast<Atom>(XA_STRING)}) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    std::optional<std::string> text;
    bool answered = false;
    if (Request(target, left > 0 ? static_cast<uint32_t>(left) : 0, &text, &answered)) return text;
    if (!answered) {
      // No answer at all: asking again would wait again.
      std::fprintf(stderr, "x11: the clipboard's owner did not answer within %u ms\n", waitMs);
      break;
    }
  }
  return Local();
}

bool X11Clipboard::Request(Atom target, uint32_t waitMs, std::optional<std::string>* out, bool* answered) {
  Display* display = m_connection.display();
  const Atoms& atoms = m_connection.atoms();
  // A read cut at the limit leaves its property behind, since the server deletes it only once it
  // is read to the end.
  XDeleteProperty(display, m_window, atoms.transfer);
  XConvertSelection(display, atoms.clipboard, target, atoms.transfer, m_window, CurrentTime);
  XFlush(display);
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  XEvent event;
  bool got = false;
  // Only the answer is taken; every other event stays queued for the
  // back end's next look.
  for (int round = 0; round < 10000 && !m_connection.Broken(); ++round) {
    // Checked before the deadline, so an answer already here is taken even when waitMs is 0.
    if (XCheckTypedWindowEvent(display, m_window, SelectionNotify, &event)) {
      got = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // Any traffic on the connection ends the poll, so the loop looks again and waits only for the
    // time left.
    poll(&fd, 1, static_cast<int>(left));
  }
  *answered = got;
  if (!got) return false;
  // Here answered is already true, which makes Get try the next form instead of giving up.
  if (event.xselection.property == None) return false;  // this form is not offered

  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 4-byte units: kLimit / 4 is 262144 units, or 1048576 bytes. Any type is
  // accepted because the owner's choice decides the conversion below.
  const int status = XGetWindowProperty(display, m_window, atoms.transfer, 0, kLimit / 4, True, AnyPropertyType, &type,
                                        &format, &count, &after, &data);
  bool ok = false;
  if (status == Success && data && format == 8) {
    if (type == atoms.incr) {
      std::fprintf(stderr, "x11: the clipboard's text is too long to take\n");
    } else {
      // Xlib returns a buffer even for a zero-length property, so empty text comes back as an
      // empty string, not as a failure.
      std::string bytes(reinterpret_cast<const char*>(data), count);
      if (after != 0) std::fprintf(stderr, "x11: the clipboard's text was cut at %zu bytes\n", kLimit);
      *out = type == atoms.utf8String ? Utf8ToLatin1(bytes) : bytes;
      ok = true;
    }
  }
  if (data) XFree(data);
  if (!ok) XDeleteProperty(display, m_window, atoms.transfer);
  return ok;
}

bool X11Clipboard::Handle(const XEvent& event) {
  if (event.type == SelectionRequest && event.xselectionrequest.owner == m_window) {
    Answer(event.xselectionrequest);
    return true;
  }
  if (event.type == SelectionClear && event.xselectionclear.window == m_window) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the ownership goes; m_text stays for Local.
    m_owner = false;
    return true;
  }
  return false;
}

void X11Clipboard::Answer(const XSelectionRequestEvent& request) {
  Display* display = m_connection.display();
  const Atoms& atoms = m_connection.atoms();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // None tells the requestor it was refused; it stays so unless a branch below has stored the
  // data.
  reply.property = None;
  // Old clients name no property: the target's name serves.
  const Atom property = request.property != None ? request.property : request.target;
  std::optional<std::string> text;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner) text = m_text;
  }
  if (request.selection == atoms.clipboard && text) {
    // Request sizes are in 4-byte units, and the extended size is 0 where the server lacks big
    // requests. A maximum of 65535 units gives 65535 * 4 - 256 = 261884 bytes, the 256 leaving
    // space for the request's own header.
    const size_t room = static_cast<size_t>(XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display)
                                                                                 : XMaxRequestSize(display)) *
                            4 -
                        256;
    if (request.target == atoms.targets) {
      // Format 32 data is passed to Xlib as an array of longs, which Atom matches, so the count is
      // 4 items, not bytes.
      const Atom offered[] = {atoms.targets, atoms.utf8String, XA_STRING, atoms.text};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
      reply.property = property;
    } else if (request.target == atoms.utf8String || request.target == atoms.text || request.target == XA_STRING) {
      const bool latin1 = request.target == XA_STRING;
      const std::string bytes = latin1 ? *text : Latin1ToUtf8(*text);
      // The size is taken after conversion: 600000 accented Latin-1 characters make 1200000 bytes
      // of UTF-8, over kLimit, yet may still fit as XA_STRING.
      if (bytes.size() <= std::min(room, kLimit)) {
        XChangeProperty(display, request.requestor, property, latin1 ? XA_STRING : atoms.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        reply.property = property;
      } else {
        std::fprintf(stderr, "x11: the clipboard's text is too long to offer (%zu bytes)\n", bytes.size());
      }
    }
  }
  // Sent after the property is written, since the requestor reads it on this event, and sent for
  // refusals too, so that it need not wait in vain. With no event mask it goes to the client that
  // created the window.
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

}  // namespace plat::x11
