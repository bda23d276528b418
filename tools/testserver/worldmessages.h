#pragma once
// The messages of the loopback server's scripted world, each written into
// a data packet being built, and the broken ones its bad-input switch sends.
// The game-event kinds and the chat layout are this server's agreement with
// the sample tree's script (ko/ko.lua): the first byte of an event (coding
// context 2) names its kind.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"

namespace testserver {

constexpr uint8_t kEventLocalId = 2;         // then the player's owner id, a short (context 0)
// Then the player's ship's item id (a short, context 0), where the ship
// starts (three floats, context 22) and how it is turned (a quaternion x, y,
// z, w: four floats, context 19). The script makes the ship, as the
// player's own object, from the sample's item definitions.
constexpr uint8_t kEventPlayerShip = 43;
constexpr uint8_t kEventSector = 30;         // then a byte (context 0)
constexpr uint8_t kEventChat = 40;           // then the sender and the text (context 5)
constexpr uint8_t kEventWeaponFired = 41;    // then the shooter's and the target's serials (shorts, context 0)
constexpr uint8_t kEventExplosion = 42;      // then the serial of what blew up (a short, context 0)
constexpr uint8_t kNotifySector = 50;        // a text (context 5)
constexpr uint8_t kNotifyMessageOfDay = 51;  // a text too long for one packet
constexpr uint8_t kNotifyAllClear = 52;      // a text, a moment after the explosion
constexpr uint8_t kNotifyTwoLines = 53;      // a text with a line end in it (--bad-input)

constexpr uint16_t kServerOwner = 3;
constexpr uint16_t kLocalOwner = 7;

// The bytes a buffer holds so far.
inline std::vector<uint8_t> Bytes(const EncodeBuffer& b) { return std::vector<uint8_t>(b.m_buf, b.m_buf + b.m_len); }

// An object of the server's, its class and its state (tools/testserver/
// worldstates.h writes the states).
void PutObjectAdd(EncodeBuffer& packet, uint16_t serial, uint16_t classId, const EventBuf& state);
void PutObjectUpdate(EncodeBuffer& packet, uint16_t serial, const EventBuf& state);
void PutObjectRemove(EncodeBuffer& packet, uint16_t serial);
void PutLocalId(EncodeBuffer& packet, uint16_t owner);
void PutPlayerShip(EncodeBuffer& packet, uint16_t itemId, const std::array<float, 3>& position,
                   const std::array<float, 4>& orientation);
void PutSectorEvent(EncodeBuffer& packet, uint8_t value);
void PutChat(EncodeBuffer& packet, const char* sender, const char* text);
void PutWeaponFired(EncodeBuffer& packet, uint16_t shooter, uint16_t target);
void PutExplosion(EncodeBuffer& packet, uint16_t serial);
void PutNotify(EncodeBuffer& packet, uint8_t kind, const std::string& text);

// The payload of each data packet that carries message, cut into the
// pieces of fragment set `set`, at most pieceBits bits a piece, and the end
// of the set. The pieces go in successive packets, the end in the last.
std::vector<std::vector<uint8_t>> FragmentPackets(const EncodeBuffer& message, uint8_t set, int32_t pieceBits);

// ---- the bad-input switch ----
// A login reply whose bit count claims more than the packet holds.
std::vector<uint8_t> TruncatedLoginReply();
// An object add whose state buffer claims more than the packet holds.
std::vector<uint8_t> MalformedObjectAdd(uint16_t serial);
// A fragment set of one-bit pieces, `pieces` of them, that never ends,
// spread over packets of about packetBytes bytes.
std::vector<std::vector<uint8_t>> OversizedFragmentSet(uint8_t set, int pieces, int packetBytes);

}  // namespace testserver
