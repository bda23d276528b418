// The game-protocol client in session while the game is held up inside a
// delivery, as a script holds it: the session's handlers, the reactor's
// handlers of the rig's server socket and a polled object of the rig's run,
// as the input says, frames of their own, a modal popup or a message box
// whose loop runs frames until a later step closes it, a disconnect, or a
// disconnect and a new login. Meanwhile the server's datagrams arrive as the
// transport hands them over, through the client's socket read by a reactor
// pass, or read when the main window is told the socket is ready; clock
// ticks, transport events and game events sent come in between. What arrives
// during a delivery waits for it, past a small budget the connection closes,
// and the reactor's nested passes skip the handlers under way.
//
// The rig checks that every packet handed over while logged in is delivered
// once, in order, and never inside another delivery, and that a connection
// closed over the budget held more than it (deliveryorder.h).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/clientrig.h"
#include "fuzz/support/deliveryorder.h"
#include "fuzz/support/toolkitrig.h"
#include "gk/mainwindow.h"
#include "gk/net/pqueue.h"
#include "gk/runcontrol.h"
#include "iup/imessage.h"
#include "iup/koshow.h"
#include "platform/socketnotify.h"

namespace {

// The input's frames, at the top and inside every modal loop or handler,
// are at most this many per input all told.
constexpr int kFramesPerInput = 512;
constexpr int kTopFrames = 64;
// A modal loop runs at most this many frames unless a step closes it.
constexpr int kModalFrames = 32;
// Handlers held up inside handlers: at most this deep.
constexpr int kMaxDepth = 3;
// What the client may hold while a delivery is under way: a few datagrams.
constexpr size_t kHeldBudget = 16 * 1024;
// The rig's server sends no more while the client's socket holds this many
// unread datagrams or bytes, so that none is lost to a full receive buffer
// (a socket's is 128 kB or more).
constexpr int kMaxUnread = 16;
constexpr size_t kMaxUnreadBytes = 48 * 1024;
// The main window's handle as the rig publishes it while there is none.
constexpr uintptr_t kRigWindow = 0x4B0;

kesfuzz::DeliveryOrder* g_order = nullptr;

// What one input runs with.
struct Run {
  kesfuzz::Input* in = nullptr;
  kesfuzz::ClientRig* rig = nullptr;
  int frames = 0;
  int depth = 0;          // handlers holding the game up
  int deliveryHolds = 0;  // of them, handlers of a delivery
  // The modal dialogs open, innermost last; null for a message box not yet
  // seen by its loop.
  std::vector<Ihandle*> modals;
  // Datagrams and their bytes sent to the client's socket since it was
  // last seen empty.
  int unread = 0;
  size_t unreadBytes = 0;
};
Run g_run;
// The sequence number of the server's next data packet: it goes on from
// input to input, as the kept client's transport remembers what it saw.
uint8_t g_sequence = 0;

bool Frame();
void HoldUp();

// The session's handlers: each may hold the game up. The rig's markers are
// told to the check instead.
class HoldingSink : public kesfuzz::ReadingSink {
 public:
  void ObjectAdd(uint16_t, uint16_t, uint16_t, EncodeBuffer*) override { HoldUp(); }
  void ObjectRemove(uint16_t, uint16_t) override { HoldUp(); }
  void ObjectUpdate(uint16_t, uint16_t, EncodeBuffer*) override { HoldUp(); }
  void UserAdd(uint16_t, uint32_t, EncodeBuffer*) override { HoldUp(); }
  void UserRemove(uint16_t) override { HoldUp(); }
  void UserUpdate(uint16_t, EncodeBuffer*) override { HoldUp(); }
  void GameEvent(EncodeBuffer* event, uint32_t sender, uint32_t) override {
    uint32_t n = 0;
    if (g_run.rig && g_order->Read(static_cast<uint16_t>(sender), event, &n)) {
      g_order->Heard(n, g_run.deliveryHolds > 0, g_run.rig->Client().ConnectionEnds());
      return;
    }
    HoldUp();
  }
  void ServerNotify(uint8_t kind, EncodeBuffer* message) override {
    ReadingSink::ServerNotify(kind, message);
    HoldUp();
  }
};
HoldingSink g_sink;

// The rig's server socket as a reactor handler: armed by a step, it reads
// one datagram the client sent, may leave the reactor (deleted by it once
// its handler has returned) and may hold the game up.
class ServerReader : public IO_Event {
 public:
  ServerReader() { socket = kesfuzz::ServerPort().Socket(); }
  ~ServerReader() override;
  void OnReadable() override {
    uint8_t datagram[2048];
    (void)::recv(socket, datagram, sizeof datagram, 0);
    wantFlags = 0;
    if (g_run.in->U8() & 1) deletePending = 1;
    HoldUp();
  }
};
ServerReader* g_reader = nullptr;
ServerReader::~ServerReader() { g_reader = nullptr; }

// A polled object of the run: armed by a step, its next poll may leave the
// poll list and may hold the game up.
class RigPoll : public Poll_Event {
 public:
  void Poll() override {
    if (!m_armed) return;
    m_armed = false;
    if (g_run.in->U8() & 1) g_run.rig->Reactor().RemovePollEvent(this);
    HoldUp();
  }
  bool m_armed = false;
};
RigPoll g_poll;

// The client's socket has a datagram waiting.
bool SocketWaiting() {
  const int socket = g_run.rig->Client().Xcvr()->socket;
  pollfd p{socket, POLLIN, 0};
  return socket >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// The client as the checks see it.
kesfuzz::ClientView View() { return kesfuzz::ClientView::Of(g_run.rig->Client(), !SocketWaiting()); }

// The packet as the rig hands it: behind a marker while logged in.
std::string Marked(std::string_view datagram) {
  WGAFClientInst& client = g_run.rig->Client();
  if (!client.IsLoggedIn()) return std::string(datagram);
  return g_order->Marker(g_order->Hand(client.ConnectionEnds())) + std::string(datagram);
}

// Between the rig's steps: what the client's socket holds is read, and then
// nothing handed over is held any more.
void Settle() {
  for (int i = 0; i < 8 && SocketWaiting(); ++i) g_run.rig->Tick(0);
  g_order->Settled(View());
}

// A loopback socket of a stranger to the client's connection.
kesfuzz::LoopbackPort& Stranger() {
  static kesfuzz::LoopbackPort port;
  return port;
}

// The main window is told the socket is ready to read. The toolkit's
// supervisor publishes a window of its own once it has one.
void Notify(int socket) {
  uintptr_t window = g_main_window.load(std::memory_order_acquire);
  if (window == 0) g_main_window.store(window = kRigWindow, std::memory_order_release);
  DispatchSocketMessage(window, socket, plat::kFdRead);
}

// The payload as a data packet of the next sequence number from the
// server's port (or a stranger's) to the client's socket, behind a marker
// when the server sends it to a logged-in client and the transport reads it
// whole; false when it could not be sent (then nothing was handed over).
bool SendToClient(std::string_view payload, bool stranger) {
  WGAFClientInst& client = g_run.rig->Client();
  UDPXcvr* x = client.Xcvr();
  sockaddr_in to{};
  socklen_t length = sizeof to;
  if (x->State() != XCVR_ESTABLISHED || x->socket < 0 ||
      ::getsockname(x->socket, reinterpret_cast<sockaddr*>(&to), &length) != 0)
    return false;
  if (stranger && !Stranger().Open()) return false;
  if (!SocketWaiting()) g_run.unread = 0, g_run.unreadBytes = 0;
  if (g_run.unread >= kMaxUnread) return false;
  TransportHeader h;
  h.type = PKT_DATA;
  h.hasSequence = true;
  h.sequence = g_sequence;
  uint8_t header[kMaxHeaderLength];
  std::string packet(reinterpret_cast<const char*>(header), static_cast<size_t>(EncodeTransportHeader(h, header)));
  const std::string marker = g_order->Marker(g_order->Next());
  // Longer than the transport reads: sent, and dropped by the transport.
  const bool marked = !stranger && client.IsLoggedIn() &&
                      packet.size() + marker.size() + payload.size() <= static_cast<size_t>(MAX_PACKETSIZE);
  if (marked) packet += marker;
  packet += payload;
  if (g_run.unreadBytes + packet.size() > kMaxUnreadBytes) return false;
  const int from = stranger ? Stranger().Socket() : kesfuzz::ServerPort().Socket();
  g_order->Sending(packet.size(), View());
  if (::sendto(from, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), length) !=
      static_cast<ssize_t>(packet.size()))
    return false;
  if (marked) g_order->Hand(client.ConnectionEnds());
  if (!stranger) g_sequence = static_cast<uint8_t>((g_sequence + 1) % kesfuzz::kSequenceNumbers);
  ++g_run.unread;
  g_run.unreadBytes += packet.size();
  return true;
}

// How a step's datagram reaches the client.
enum class Route { kHanded, kRead, kFromStranger, kNotified };

void Receive(std::string_view datagram, Route route) {
  // A datagram still in the socket arrives before one handed over now, so
  // while one waits they all go through the socket.
  if (route == Route::kHanded && !SocketWaiting()) {
    g_run.rig->Receive(Marked(datagram));
    return;
  }
  if (!SendToClient(datagram, route == Route::kFromStranger)) return;
  if (route == Route::kNotified) {
    Notify(g_run.rig->Client().Xcvr()->socket);
  } else {
    g_run.rig->Tick(0);
  }
}

void RigStep(Route route) {
  g_run.rig->Run(*g_run.in, 1, [route](std::string_view datagram) { Receive(datagram, route); });
}

// Closes the innermost modal call, as a script's timer would.
void CloseModal() {
  if (g_run.modals.empty()) return;
  Ihandle* dialog = g_run.modals.back();
  if (dialog && koIsLiveHandle(dialog)) koHide(dialog);
}

// One frame of the input's; false once the input or the frames are used up.
bool Frame() {
  if (g_run.in->Empty() || g_run.frames >= kFramesPerInput) return false;
  ++g_run.frames;
  const uint8_t c = g_run.in->U8();
  switch (c % 7) {
    case 0:
      RigStep(Route::kHanded);
      break;
    case 1:
      RigStep(c / 7 % 2 ? Route::kFromStranger : Route::kRead);
      break;
    case 2:
      RigStep(Route::kNotified);
      break;
    case 3:
      CloseModal();
      break;
    case 4:
      g_run.rig->Tick((c / 7) * kesfuzz::kTickUnitMs);
      break;
    case 5:
      // The rig's server reads what the client sent in a reactor pass.
      if (!g_reader) {
        g_reader = new ServerReader;
        g_run.rig->Reactor().AddIOEvent(g_reader);
      }
      if (!g_reader->deletePending) g_reader->wantFlags = kWantRead;
      if (c / 7 % 2) {
        Notify(g_reader->socket);
      } else {
        g_run.rig->Tick(0);
      }
      break;
    default:
      g_poll.m_armed = true;
      g_run.rig->Tick(0);
      break;
  }
  return true;
}

// The popup loop: frames until the dialog closes.
void ModalLoop(const LoopLeave* leave) {
  if (!g_run.modals.empty() && !g_run.modals.back()) {
    // The message box's dialog, by its button's name.
    if (Ihandle* button = IupGetHandle("IupMessageOkButton")) g_run.modals.back() = IupGetDialog(button);
  }
  for (int i = 0; i < kModalFrames && !leave->requested; ++i)
    if (!Frame()) break;
}

void Popup() {
  Ihandle* dialog = IupDialog(IupLabel("held"));
  g_run.modals.push_back(dialog);
  koPopup(dialog, -1, -1);
  g_run.modals.pop_back();
  if (koIsLiveHandle(dialog)) IupDestroy(dialog);
}

void MessageBox() {
  g_run.modals.push_back(nullptr);
  IupMessage("held", "a message");
  g_run.modals.pop_back();
}

// A handler holds the game up as the input's next byte says.
void HoldUp() {
  if (!g_run.rig || g_run.depth >= kMaxDepth || g_run.in->Empty() || g_run.frames >= kFramesPerInput) return;
  const uint8_t b = g_run.in->U8();
  const bool delivery = g_run.rig->Client().Delivering();
  ++g_run.depth;
  g_run.deliveryHolds += delivery;
  switch (b % 8) {
    case 3:
      for (int i = 0; i <= (b >> 3) % 4; ++i)
        if (!Frame()) break;
      break;
    case 4:
      Popup();
      break;
    case 5:
      MessageBox();
      break;
    case 6:
      g_run.rig->Client().Disconnect(b >> 3);
      break;
    case 7:
      g_run.rig->Reconnect();
      break;
    default:
      break;
  }
  g_run.deliveryHolds -= delivery;
  --g_run.depth;
}

// The end of an input: what the client's socket holds is read, the rig's
// handlers leave the reactor.
void Finish() {
  Settle();
  if (g_reader) {
    g_run.rig->Reactor().RemoveIOEvent(g_reader);
    delete g_reader;
  }
  g_poll.m_armed = false;
  g_run.rig->Reactor().RemovePollEvent(&g_poll);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  kesfuzz::OpenRecordedToolkit();
  koSetPopupLoop(ModalLoop);
  g_order = new kesfuzz::DeliveryOrder;
  g_order->SetHeldBudget(kHeldBudget);
  return 0;
}

// Input: frames, each a byte (its kind modulo 7: a rig step whose datagram
// is handed over; read from the socket by a reactor pass, sent by a
// stranger when byte / 7 is odd; read on the window's notification; the
// innermost modal closed; a tick of (byte / 7) * 8 ms; the rig's server
// reading in a reactor pass, or on the window's notification when byte / 7
// is odd; the rig's poll asked in a pass), with the rig's step behind the
// first three (see clientrig.h); and
// behind every handler a byte for how it holds the game up (modulo 8: 3
// frames, 4 a popup, 5 a message box, 6 a disconnect, 7 a new login; else
// nothing), the server reader's and the poll's first whether they leave.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::ClientRig::Setup setup;
  setup.loggedIn = true;
  setup.sink = &g_sink;
  kesfuzz::ClientRig rig(setup);
  if (!rig.Ready()) return kesfuzz::SkipInput(kesfuzz::kNoClientPort);
  rig.Client().SetHeldBudgetForTests(kHeldBudget);
  g_run = Run{};
  g_run.in = &in;
  g_run.rig = &rig;
  g_order->Begin(View());
  rig.WatchHandOvers([](size_t bytes) { g_order->Handing(bytes, View()); });
  rig.Reactor().AddPollEvent(&g_poll);
  for (int n = 0; n < kTopFrames && Frame(); ++n) Settle();
  Finish();
  g_run = Run{};
  return 0;
}
