#include "gk/sound/vorbissetup.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The codebooks' sync pattern, "BCV" read least significant byte first.
constexpr uint32_t kCodebookSync = 0x564342;
// Floor 1 places at most this many points on a block, its two ends included.
constexpr size_t kMaxFloorPoints = 65;
// A codeword is read in one 32-bit look.
constexpr uint32_t kMaxCodewordBits = 32;
// The entries of one codebook. The decoder library builds a book's code on
// the stack, 8 bytes or more an entry (a million entries overflowed 8 MiB),
// and an ordered book declares any number in a few bytes. Encoders' books
// have a few thousand.
constexpr uint32_t kMaxEntries = 65536;
// The values of all books' lookups together (entries times dimensions),
// which the decoder library expands into floats: a few bytes of a book of
// type 1 declare millions. Encoders' streams have a few hundred thousand.
constexpr uint64_t kMaxLookupValues = uint64_t{1} << 22;

// The bits needed to write v.
int ILog(uint32_t v) { return static_cast<int>(std::bit_width(v)); }

// base^exponent <= limit, without overflow.
bool PowerAtMost(uint64_t base, uint32_t exponent, uint64_t limit) {
  if (base <= 1) return base <= limit;
  uint64_t product = 1;
  for (uint32_t i = 0; i < exponent; ++i) {
    product *= base;
    if (product > limit) return false;
  }
  return true;
}

// The values a lookup of type 1 holds: the greatest r with r^dimensions
// no greater than entries.
uint64_t LatticeValues(uint32_t entries, uint32_t dimensions) {
  if (entries == 0) return 0;
  auto r = static_cast<uint64_t>(std::pow(static_cast<double>(entries), 1.0 / dimensions));
  while (r > 1 && !PowerAtMost(r, dimensions, entries)) --r;
  while (PowerAtMost(r + 1, dimensions, entries)) ++r;
  return r;
}

// A packet as the format packs it, fields of up to 32 bits least
// significant bit first. Reading past its end marks it short and answers 0,
// where the bit reader alone would answer -1.
class PacketBits {
 public:
  PacketBits(const uint8_t* packet, size_t bytes) : m_left(static_cast<uint64_t>(bytes) * 8) {
    oggpack_readinit(&m_buffer, const_cast<uint8_t*>(packet), static_cast<int>(bytes));
  }

  uint32_t Read(int bits) {
    if (!Has(static_cast<uint64_t>(bits))) return 0;
    m_left -= static_cast<uint64_t>(bits);
    return bits > 0 ? static_cast<uint32_t>(oggpack_read(&m_buffer, bits)) : 0;
  }

  void Skip(uint64_t bits) {
    if (!Has(bits)) return;
    m_left -= bits;
    while (bits > 0) {
      const auto step = static_cast<int>(std::min<uint64_t>(bits, uint64_t{1} << 30));
      oggpack_adv(&m_buffer, step);
      bits -= static_cast<uint64_t>(step);
    }
  }

  // The next 32 bits without taking them; false when fewer are left.
  bool Look32(uint32_t* bits) {
    if (m_short || m_left < 32) return false;
    *bits = static_cast<uint32_t>(oggpack_look(&m_buffer, 32));
    return true;
  }

  // Whether that many bits are left; when not, the packet is short.
  bool Has(uint64_t bits) {
    if (bits > m_left) m_short = true;
    return !m_short;
  }

  bool Short() const { return m_short; }

 private:
  oggpack_buffer m_buffer{};
  uint64_t m_left;
  bool m_short = false;
};

// The setup header in the order it is packed. Each part names itself in
// m_where; a failed part says what is wrong with it in m_why.
class SetupWalk {
 public:
  SetupWalk(const uint8_t* packet, size_t bytes, int32_t channels) : m_bits(packet, bytes), m_channels(channels) {}

  std::string Run() {
    m_bits.Skip(56);  // the packet type and "vorbis"
    if (Codebooks() && TimeDomain() && Floors() && Residues() && Mappings() && Modes() && Framing()) return {};
    if (m_bits.Short()) return "the setup header ends inside " + m_where;
    return m_where + " " + m_why;
  }

 private:
  bool Fail(std::string why) {
    m_why = std::move(why);
    return false;
  }

  void At(const char* part, uint32_t index) {
    m_where = part;
    m_where += ' ';
    m_where += std::to_string(index);
  }

  // A reference to a codebook; false when there is none of that number.
  bool Book(uint32_t index) {
    if (m_bits.Short()) return false;
    if (index >= m_codebooks)
      return Fail("names codebook " + std::to_string(index) + " of " + std::to_string(m_codebooks));
    return true;
  }

  bool Codebooks() {
    m_codebooks = m_bits.Read(8) + 1;
    for (uint32_t i = 0; i < m_codebooks; ++i) {
      At("codebook", i);
      const uint32_t sync = m_bits.Read(24);
      const uint32_t dimensions = m_bits.Read(16);
      const uint32_t entries = m_bits.Read(24);
      if (m_bits.Short()) return false;
      if (sync != kCodebookSync) return Fail("has no sync pattern");
      // Every vector the book decodes would be empty: decoding a partition
      // vector by vector would never get on.
      if (dimensions == 0) return Fail("has dimension 0");
      if (entries > kMaxEntries)
        return Fail("has " + std::to_string(entries) + " entries, more than " + std::to_string(kMaxEntries));
      if (!Lengths(entries) || !Lookup(entries, dimensions)) return false;
    }
    return true;
  }

  // The codeword lengths, which must make a whole prefix code: the decoder
  // cannot build a book whose lengths leave codewords over or unused, yet
  // decodes with it, and divides by zero. A book of one used entry has the
  // one codeword of one bit.
  bool Lengths(uint32_t entries) {
    uint64_t used = 0;
    // The sum of 2^-length over the used entries, in units of 2^-32: a
    // whole code sums to 1.
    uint64_t space = 0;
    if (m_bits.Read(1)) {
      // Ordered: runs of entries, each run one bit longer than the last.
      uint32_t length = m_bits.Read(5) + 1;
      uint32_t entry = 0;
      while (entry < entries && !m_bits.Short()) {
        if (length > kMaxCodewordBits) return Fail("has codewords longer than 32 bits");
        const uint32_t run = m_bits.Read(ILog(entries - entry));
        if (run > entries - entry) return Fail("gives lengths to more entries than it has");
        used += run;
        space += uint64_t{run} << (kMaxCodewordBits - length);
        entry += run;
        ++length;
      }
    } else {
      // A flag for each entry of a sparse book: only the used ones have a
      // length.
      const bool sparse = m_bits.Read(1);
      if (!m_bits.Has(uint64_t{entries} * (sparse ? 1 : 5))) return false;
      uint32_t entry = 0;
      if (!sparse) {
        // Six lengths a read: the books of a stream hold thousands.
        used = entries;
        for (; entry + 6 <= entries; entry += 6) {
          const uint32_t six = m_bits.Read(30);
          for (int k = 0; k < 6; ++k) space += uint64_t{1} << (kMaxCodewordBits - 1 - (six >> (5 * k) & 31));
        }
      }
      // A sparse book's flags and lengths, out of 32 bits at a time.
      for (uint32_t window = 0; sparse && entry < entries && m_bits.Look32(&window);) {
        int taken = 0;
        for (; entry < entries && taken + 6 <= 32; ++entry) {
          if (!(window >> taken & 1)) {
            ++taken;
            continue;
          }
          ++used;
          space += uint64_t{1} << (kMaxCodewordBits - 1 - (window >> (taken + 1) & 31));
          taken += 6;
        }
        m_bits.Skip(static_cast<uint64_t>(taken));
      }
      for (; entry < entries && !m_bits.Short(); ++entry) {
        if (sparse && !m_bits.Read(1)) continue;
        const uint32_t length = m_bits.Read(5) + 1;
        if (sparse) ++used;
        space += uint64_t{1} << (kMaxCodewordBits - length);
      }
    }
    if (m_bits.Short()) return false;
    constexpr uint64_t kWhole = uint64_t{1} << kMaxCodewordBits;
    if (used > 1 && space > kWhole) return Fail("has more codewords than its lengths allow");
    if (used > 1 && space < kWhole) return Fail("has codeword lengths that leave codes unused");
    if (used == 1 && space != kWhole / 2) return Fail("has one codeword, of more than one bit");
    return true;
  }

  bool Lookup(uint32_t entries, uint32_t dimensions) {
    const uint32_t type = m_bits.Read(4);
    if (m_bits.Short()) return false;
    if (type == 0) return true;
    if (type > 2) return Fail("has lookup type " + std::to_string(type));
    m_lookupValues += uint64_t{entries} * dimensions;
    if (m_lookupValues > kMaxLookupValues)
      return Fail("takes the books' lookups past " + std::to_string(kMaxLookupValues) + " values");
    m_bits.Skip(64);  // the minimum and the step, as floats
    const uint32_t valueBits = m_bits.Read(4) + 1;
    m_bits.Read(1);  // the sequence flag
    const uint64_t values = type == 1 ? LatticeValues(entries, dimensions) : uint64_t{entries} * dimensions;
    m_bits.Skip(values * valueBits);
    return !m_bits.Short();
  }

  bool TimeDomain() {
    const uint32_t count = m_bits.Read(6) + 1;
    for (uint32_t i = 0; i < count; ++i) {
      At("time domain transform", i);
      if (m_bits.Read(16) != 0) return Fail("is not of type 0");
    }
    return !m_bits.Short();
  }

  bool Floors() {
    m_floors = m_bits.Read(6) + 1;
    for (uint32_t i = 0; i < m_floors; ++i) {
      At("floor", i);
      const uint32_t type = m_bits.Read(16);
      if (m_bits.Short()) return false;
      if (type > 1) return Fail("is of type " + std::to_string(type));
      if (!(type == 0 ? Floor0() : Floor1())) return false;
    }
    return true;
  }

  bool Floor0() {
    m_bits.Skip(8 + 16 + 16 + 6 + 8);  // order, rate, bark map size, amplitude bits and offset
    const uint32_t books = m_bits.Read(4) + 1;
    for (uint32_t i = 0; i < books; ++i)
      if (!Book(m_bits.Read(8))) return false;
    return !m_bits.Short();
  }

  bool Floor1() {
    const uint32_t partitions = m_bits.Read(5);
    uint32_t classOf[32] = {};
    uint32_t classes = 0;
    for (uint32_t p = 0; p < partitions; ++p) {
      classOf[p] = m_bits.Read(4);
      classes = std::max(classes, classOf[p] + 1);
    }
    uint32_t dimensions[16] = {};
    for (uint32_t c = 0; c < classes; ++c) {
      dimensions[c] = m_bits.Read(3) + 1;
      const uint32_t subclasses = m_bits.Read(2);
      if (subclasses && !Book(m_bits.Read(8))) return false;
      for (uint32_t s = 0; s < 1u << subclasses; ++s) {
        // 0 is no book; any other number is the book's plus one.
        const uint32_t book = m_bits.Read(8);
        if (book > 0 && !Book(book - 1)) return false;
      }
    }
    m_bits.Read(2);  // the multiplier
    const int rangeBits = static_cast<int>(m_bits.Read(4));
    std::vector<uint32_t> points{0, 1u << rangeBits};
    for (uint32_t p = 0; p < partitions; ++p) {
      for (uint32_t d = 0; d < dimensions[classOf[p]]; ++d) {
        if (points.size() == kMaxFloorPoints) return Fail("has more than 65 points");
        points.push_back(m_bits.Read(rangeBits));
      }
    }
    if (m_bits.Short()) return false;
    // The curve between two points at one position would have no width.
    std::sort(points.begin(), points.end());
    if (std::adjacent_find(points.begin(), points.end()) != points.end()) return Fail("has two points at one position");
    return true;
  }

  bool Residues() {
    m_residues = m_bits.Read(6) + 1;
    for (uint32_t i = 0; i < m_residues; ++i) {
      At("residue", i);
      const uint32_t type = m_bits.Read(16);
      if (m_bits.Short()) return false;
      if (type > 2) return Fail("is of type " + std::to_string(type));
      m_bits.Skip(24 + 24 + 24);  // begin, end, partition size
      const uint32_t classifications = m_bits.Read(6) + 1;
      if (!Book(m_bits.Read(8))) return false;
      uint32_t cascade[64] = {};
      for (uint32_t c = 0; c < classifications; ++c) {
        const uint32_t low = m_bits.Read(3);
        const uint32_t high = m_bits.Read(1) ? m_bits.Read(5) : 0;
        cascade[c] = high << 3 | low;
      }
      for (uint32_t c = 0; c < classifications; ++c)
        for (int stage = 0; stage < 8; ++stage)
          if (cascade[c] >> stage & 1 && !Book(m_bits.Read(8))) return false;
      if (m_bits.Short()) return false;
    }
    return true;
  }

  bool Mappings() {
    m_mappings = m_bits.Read(6) + 1;
    const auto channels = static_cast<uint32_t>(m_channels);
    for (uint32_t i = 0; i < m_mappings; ++i) {
      At("mapping", i);
      if (m_bits.Read(16) != 0) return Fail("is not of type 0");
      const uint32_t submaps = m_bits.Read(1) ? m_bits.Read(4) + 1 : 1;
      if (m_bits.Read(1)) {
        const uint32_t steps = m_bits.Read(8) + 1;
        const int bits = ILog(channels - 1);
        for (uint32_t s = 0; s < steps; ++s) {
          const uint32_t magnitude = m_bits.Read(bits);
          const uint32_t angle = m_bits.Read(bits);
          if (m_bits.Short()) return false;
          if (magnitude == angle || magnitude >= channels || angle >= channels)
            return Fail("couples channels " + std::to_string(magnitude) + " and " + std::to_string(angle) + " of " +
                        std::to_string(channels));
        }
      }
      if (m_bits.Read(2) != 0) return Fail("has its reserved bits set");
      if (submaps > 1)
        for (uint32_t c = 0; c < channels; ++c)
          if (m_bits.Read(4) >= submaps) return Fail("sends a channel to a submap it does not have");
      for (uint32_t s = 0; s < submaps; ++s) {
        m_bits.Read(8);  // unused
        const uint32_t floor = m_bits.Read(8);
        const uint32_t residue = m_bits.Read(8);
        if (m_bits.Short()) return false;
        if (floor >= m_floors) return Fail("names floor " + std::to_string(floor) + " of " + std::to_string(m_floors));
        if (residue >= m_residues)
          return Fail("names residue " + std::to_string(residue) + " of " + std::to_string(m_residues));
      }
    }
    return !m_bits.Short();
  }

  bool Modes() {
    const uint32_t count = m_bits.Read(6) + 1;
    for (uint32_t i = 0; i < count; ++i) {
      At("mode", i);
      m_bits.Read(1);  // the block flag
      const uint32_t window = m_bits.Read(16);
      const uint32_t transform = m_bits.Read(16);
      const uint32_t mapping = m_bits.Read(8);
      if (m_bits.Short()) return false;
      if (window != 0 || transform != 0) return Fail("is not of window and transform type 0");
      if (mapping >= m_mappings)
        return Fail("names mapping " + std::to_string(mapping) + " of " + std::to_string(m_mappings));
    }
    return true;
  }

  bool Framing() {
    m_where = "the framing bit";
    return m_bits.Read(1) == 1 || Fail("is not set");
  }

  PacketBits m_bits;
  int32_t m_channels;
  uint32_t m_codebooks = 0;
  uint64_t m_lookupValues = 0;
  uint32_t m_floors = 0;
  uint32_t m_residues = 0;
  uint32_t m_mappings = 0;
  std::string m_where = "the header";
  std::string m_why;
};

}  // namespace

bool IsVorbisHeader(const uint8_t* packet, size_t bytes, uint8_t type) {
  return bytes >= 7 && packet[0] == type && std::memcmp(packet + 1, "vorbis", 6) == 0;
}

std::string CheckVorbisIdentification(const uint8_t* packet, size_t bytes, int32_t* channels) {
  if (!IsVorbisHeader(packet, bytes, 1)) return "the identification header has no signature";
  if (bytes > INT_MAX) return "the identification header is too large";
  PacketBits bits(packet, bytes);
  bits.Skip(56);
  const uint32_t version = bits.Read(32);
  const uint32_t count = bits.Read(8);
  const uint32_t rate = bits.Read(32);
  bits.Skip(3 * 32);  // the bit rates
  const uint32_t small = bits.Read(4);
  const uint32_t large = bits.Read(4);
  const uint32_t framing = bits.Read(1);
  if (bits.Short()) return "the identification header is cut short";
  if (version != 0) return "the identification header is of version " + std::to_string(version);
  if (count == 0) return "the identification header has no channels";
  if (rate == 0) return "the identification header has rate 0";
  if (small < 6 || large > 13 || small > large)
    return "the identification header has blocks of 2^" + std::to_string(small) + " and 2^" + std::to_string(large);
  if (framing != 1) return "the identification header's framing bit is not set";
  if (channels) *channels = static_cast<int32_t>(count);
  return {};
}

std::string CheckVorbisComment(const uint8_t* packet, size_t bytes) {
  return IsVorbisHeader(packet, bytes, 3) ? std::string() : "the comment header has no signature";
}

std::string CheckVorbisSetup(const uint8_t* packet, size_t bytes, int32_t channels) {
  if (!IsVorbisHeader(packet, bytes, 5)) return "the setup header has no signature";
  if (bytes > INT_MAX) return "the setup header is too large";
  if (channels <= 0) return "the setup header belongs to a stream of no channels";
  return SetupWalk(packet, bytes, channels).Run();
}
