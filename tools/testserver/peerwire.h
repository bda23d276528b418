#pragma once
// The test peer's own reading and writing of the transport's datagrams, and
// the checks it makes of everything the client sends. Written apart from the
// client's transport so that the two cannot share a mistake.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testserver::peerwire {

// Packet types on the wire.
constexpr uint8_t kData = 5;
constexpr uint8_t kClose = 15;
constexpr uint8_t kProbe = 250;
constexpr uint8_t kAckOnly = 251;
constexpr uint8_t kReset = 252;
constexpr uint8_t kHello = 253;
constexpr uint8_t kHelloReply = 254;
constexpr uint8_t kHelloConfirm = 255;

constexpr size_t kLargestDatagram = 2047;

struct Frame {
  uint8_t flags = 0;  // as read; written frames compute their own
  uint8_t type = 0;
  std::optional<uint8_t> seq;
  std::vector<uint8_t> acks;
  std::optional<uint32_t> clock;
  std::optional<uint8_t> hint;
  std::vector<uint8_t> payload;
};

// Splits a datagram into its parts; false with the reason when it is shorter
// than the header its flag byte announces.
bool Parse(const uint8_t* data, size_t length, Frame* frame, std::string* why);
// Lays a frame out on the wire (at most 7 acknowledgements are allowed).
std::vector<uint8_t> Build(const Frame& frame);

// Little-endian 32-bit values of the handshake payloads.
uint32_t ReadLE32(const uint8_t* p);
void AppendLE32(std::vector<uint8_t>* out, uint32_t value);

// What the peer knows when it checks a datagram from the client.
struct CheckContext {
  // Sequence numbers the peer has put on the wire so far (acknowledgements
  // may only name these).
  const bool* sentByPeer = nullptr;  // 256 entries
  // The nonce the client has to confirm, when the peer has replied to a hello.
  std::optional<uint32_t> peerNonce;
};

// Every way the datagram breaks the protocol, as readable lines; none for a
// well-formed one.
std::vector<std::string> Check(const uint8_t* data, size_t length, const CheckContext& context);

}  // namespace testserver::peerwire
