// Reading embedded streams: a coded 16-bit bit count, then the bits raw.
#include "gk/logrepeats.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kControlContext = 15;
// The two messages; each format is its site in a book.
constexpr char kNothingLeft[] = "encbuf: m_ptr=m_len=%d - tried to read a packet\n";
constexpr char kTooShort[] = "encbuf: tried to get a %d-byte packet from a %d/%d-byte buffer!\n";

}  // namespace

bool EncodeBuffer::ReadEmbeddedCount(int context, int32_t& bytes, int32_t& lastbits, bool verbose,
                                     GKLogRepeats* lines) {
  uint16_t n;
  if ((verbose && m_ptr >= ReadableBytes()) || !GetShort(n, context)) {
    if (verbose) LogPrintfHeld(lines, g_game_log, kNothingLeft, kNothingLeft, m_ptr);
    return false;
  }
  bytes = (n + 7) / 8;
  lastbits = n % 8;
  if (ReadableBytes() - m_ptr >= bytes) return true;
  if (verbose) LogPrintfHeld(lines, g_game_log, kTooShort, kTooShort, bytes, m_len - m_ptr, m_len);
  return false;
}

void EncodeBuffer::CopyEmbedded(uint8_t* dest, int32_t bytes, int32_t lastbits) {
  int32_t end = ReadableBytes();
  for (int32_t i = 0; i < bytes; ++i) {
    uint32_t next = m_ptr + 1 < end ? m_buf[m_ptr + 1] : 0;
    dest[i] = static_cast<uint8_t>(m_buf[m_ptr] << (7 - m_bitpos) | next >> (m_bitpos + 1));
    ++m_ptr;
  }
  if (lastbits == 0) return;
  // The bits after the embedded stream belong to the outer one: keep them out.
  dest[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> lastbits);
  --m_ptr;
  m_bitpos -= lastbits;
  if (m_bitpos < 0) {
    m_bitpos += 8;
    ++m_ptr;
  }
}

bool EncodeBuffer::GetPacketInto(EncodeBuffer& dest, int context, GKLogRepeats* lines) {
  int32_t bytes, lastbits;
  if (&dest == this || !ReadEmbeddedCount(context, bytes, lastbits, true, lines)) return false;
  if (dest.m_size < bytes + 2) dest.Grow(bytes + 2);
  if (bytes > 0 && (!dest.m_buf || dest.m_size < bytes)) return false;  // could not grow: reported by Grow
  dest.m_len = bytes;
  dest.m_lastbits = lastbits;
  CopyEmbedded(dest.m_buf, bytes, lastbits);
  return true;
}

GKHandle<BufferedEncodeBuffer> EncodeBuffer::GetPacket(int context, GKLogRepeats* lines) {
  int32_t bytes, lastbits;
  // Already at the end: the message, and the stream is left as it is.
  bool atEnd = m_ptr >= ReadableBytes();
  if (!ReadEmbeddedCount(context, bytes, lastbits, true, lines)) {
    if (atEnd) return {};
    m_ptr = m_len;
    m_bitpos = 7;
    m_lastbits = 0;
    return {};
  }
  // One spare byte beyond the stream's own.
  GKHandle<BufferedEncodeBuffer> packet(new BufferedEncodeBuffer(bytes + 1));
  packet->m_size = packet->m_len = bytes;
  packet->m_lastbits = lastbits;
  packet->StartRead();
  CopyEmbedded(packet->m_buf, bytes, lastbits);
  return packet;
}

bool EncodeBuffer::GetPacketControl(EncodeBuffer& dest) {
  int32_t bytes, lastbits;
  if (&dest == this || !ReadEmbeddedCount(kControlContext, bytes, lastbits, false)) return false;
  if (bytes > 0 && (!dest.m_buf || dest.m_size < bytes)) {
    dest.m_len = 0;
    dest.m_lastbits = 0;
    return false;
  }
  dest.m_len = bytes;
  dest.m_lastbits = lastbits;
  CopyEmbedded(dest.m_buf, bytes, lastbits);
  return true;
}
