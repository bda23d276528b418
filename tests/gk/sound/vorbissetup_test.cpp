// The header checks on hand-made headers: a small setup the decoder library
// itself accepts, and that setup with one field made wrong at a time.
#include "gk/sound/vorbissetup.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fields packed least significant bit first, as the headers are.
class BitWriter {
 public:
  BitWriter() { oggpack_writeinit(&m_buffer); }
  ~BitWriter() { oggpack_writeclear(&m_buffer); }
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  void Put(uint32_t value, int bits) { oggpack_write(&m_buffer, value, bits); }
  void Text(const char* text) {
    for (; *text; ++text) Put(static_cast<uint8_t>(*text), 8);
  }
  std::vector<uint8_t> Bytes() {
    const uint8_t* data = oggpack_get_buffer(&m_buffer);
    return std::vector<uint8_t>(data, data + oggpack_bytes(&m_buffer));
  }

 private:
  oggpack_buffer m_buffer{};
};

struct Book {
  uint32_t dimensions = 1;
  // 0 marks an unused entry (the book is then written sparse).
  std::vector<uint32_t> lengths{1, 1};
  // Written as runs of rising length; the lengths must then rise by at
  // most one from entry to entry.
  bool ordered = false;
  uint32_t lookup = 0;
  uint32_t sync = 0x564342;
  // Added to the last run of an ordered book: lengths for entries it does
  // not have.
  uint32_t surplus = 0;
};

// One of each part, all of the simplest kind: a codebook of two one-bit
// codewords is the floor's subclass book and the residue's classbook; the
// floor has one point between its ends.
struct SetupFields {
  std::vector<Book> books{Book{}};
  uint32_t timeType = 0;
  uint32_t floorType = 1;
  uint32_t floorBook = 1;  // the subclass book's number plus one; 0 is none
  std::vector<uint32_t> floorPoints{64};
  uint32_t floor0Book = 0;
  uint32_t residueType = 0;
  uint32_t classbook = 0;
  uint32_t classifications = 1;
  uint32_t cascade = 0;
  uint32_t stageBook = 0;
  uint32_t couplingSteps = 0;
  uint32_t magnitude = 0;
  uint32_t angle = 1;
  uint32_t mappingFloor = 0;
  uint32_t mappingResidue = 0;
  uint32_t modeMapping = 0;
  uint32_t framing = 1;
  // Cut after this many bytes; 0 keeps all.
  size_t cutTo = 0;
};

int ILog(uint32_t v) {
  int bits = 0;
  for (; v; v >>= 1) ++bits;
  return bits;
}

void WriteBook(BitWriter& w, const Book& book) {
  const auto entries = static_cast<uint32_t>(book.lengths.size());
  w.Put(book.sync, 24);
  w.Put(book.dimensions, 16);
  w.Put(entries, 24);
  w.Put(book.ordered, 1);
  if (book.ordered) {
    uint32_t entry = 0;
    uint32_t length = book.lengths.front();
    w.Put(length - 1, 5);
    while (entry < entries) {
      uint32_t run = 0;
      while (entry + run < book.lengths.size() && book.lengths[entry + run] == length) ++run;
      w.Put(entry + run == entries ? run + book.surplus : run, ILog(entries - entry));
      entry += run;
      ++length;
    }
  } else {
    bool sparse = false;
    for (uint32_t length : book.lengths) sparse = sparse || length == 0;
    w.Put(sparse, 1);
    for (uint32_t length : book.lengths) {
      if (sparse) w.Put(length != 0, 1);
      if (length != 0) w.Put(length - 1, 5);
    }
  }
  w.Put(book.lookup, 4);
  if (book.lookup == 1 || book.lookup == 2) {
    w.Put(0x60000000, 32);  // the minimum
    w.Put(0x60100000, 32);  // the step
    w.Put(0, 4);            // one bit a value
    w.Put(0, 1);
    // Type 1: a lattice of r values a dimension, r^dimensions <= entries.
    uint32_t r = 1;
    while (std::pow(r + 1, book.dimensions) <= entries) ++r;
    const uint32_t values = book.lookup == 1 ? r : entries * book.dimensions;
    for (uint32_t i = 0; i < values; ++i) w.Put(i & 1, 1);
  }
}

std::vector<uint8_t> SetupPacket(const SetupFields& s) {
  BitWriter w;
  w.Put(5, 8);
  w.Text("vorbis");
  w.Put(static_cast<uint32_t>(s.books.size()) - 1, 8);
  for (const Book& book : s.books) WriteBook(w, book);
  w.Put(0, 6);  // one time domain transform
  w.Put(s.timeType, 16);
  w.Put(0, 6);  // one floor
  w.Put(s.floorType, 16);
  if (s.floorType == 0) {
    w.Put(8, 8);
    w.Put(44100, 16);
    w.Put(64, 16);
    w.Put(6, 6);
    w.Put(100, 8);
    w.Put(0, 4);  // one book
    w.Put(s.floor0Book, 8);
  } else {
    w.Put(1, 5);  // one partition, of class 0
    w.Put(0, 4);
    w.Put(static_cast<uint32_t>(s.floorPoints.size()) - 1, 3);
    w.Put(0, 2);  // no subclasses: one book
    w.Put(s.floorBook, 8);
    w.Put(0, 2);  // multiplier 1
    w.Put(7, 4);  // points in 0..128
    for (uint32_t x : s.floorPoints) w.Put(x, 7);
  }
  w.Put(0, 6);  // one residue
  w.Put(s.residueType, 16);
  w.Put(0, 24);
  w.Put(128, 24);
  w.Put(15, 24);
  w.Put(s.classifications - 1, 6);
  w.Put(s.classbook, 8);
  for (uint32_t c = 0; c < s.classifications; ++c) {
    w.Put(s.cascade & 7, 3);
    w.Put(s.cascade > 7, 1);
    if (s.cascade > 7) w.Put(s.cascade >> 3, 5);
  }
  for (uint32_t c = 0; c < s.classifications; ++c)
    for (int stage = 0; stage < 8; ++stage)
      if (s.cascade >> stage & 1) w.Put(s.stageBook, 8);
  w.Put(0, 6);  // one mapping
  w.Put(0, 16);
  w.Put(0, 1);  // one submap
  w.Put(s.couplingSteps > 0, 1);
  if (s.couplingSteps > 0) {
    w.Put(s.couplingSteps - 1, 8);
    for (uint32_t i = 0; i < s.couplingSteps; ++i) {
      w.Put(s.magnitude, 1);  // two channels: one bit each
      w.Put(s.angle, 1);
    }
  }
  w.Put(0, 2);
  w.Put(0, 8);
  w.Put(s.mappingFloor, 8);
  w.Put(s.mappingResidue, 8);
  w.Put(0, 6);  // one mode
  w.Put(0, 1);
  w.Put(0, 16);
  w.Put(0, 16);
  w.Put(s.modeMapping, 8);
  w.Put(s.framing, 1);
  std::vector<uint8_t> bytes = w.Bytes();
  if (s.cutTo) bytes.resize(s.cutTo);
  return bytes;
}

std::vector<uint8_t> IdentificationPacket(uint32_t channels, uint32_t blocks = 0xB8, uint32_t version = 0) {
  BitWriter w;
  w.Put(1, 8);
  w.Text("vorbis");
  w.Put(version, 32);
  w.Put(channels, 8);
  w.Put(44100, 32);
  w.Put(0, 32);
  w.Put(0, 32);
  w.Put(0, 32);
  w.Put(blocks, 8);
  w.Put(1, 1);
  return w.Bytes();
}

std::vector<uint8_t> CommentPacket() {
  BitWriter w;
  w.Put(3, 8);
  w.Text("vorbis");
  w.Put(0, 32);
  w.Put(0, 32);
  w.Put(1, 1);
  return w.Bytes();
}

std::string Check(const SetupFields& setup, int32_t channels = 2) {
  const std::vector<uint8_t> packet = SetupPacket(setup);
  return CheckVorbisSetup(packet.data(), packet.size(), channels);
}

// What the decoder library makes of the three headers: 0 when it takes them
// and builds its decoder from them.
int LibraryVerdict(const SetupFields& setup) {
  std::vector<uint8_t> packets[3] = {IdentificationPacket(2), CommentPacket(), SetupPacket(setup)};
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  int verdict = 0;
  for (int i = 0; i < 3 && verdict == 0; ++i) {
    ogg_packet packet{};
    packet.packet = packets[i].data();
    packet.bytes = static_cast<long>(packets[i].size());
    packet.b_o_s = i == 0;
    packet.packetno = i;
    verdict = vorbis_synthesis_headerin(&info, &comment, &packet);
  }
  if (verdict == 0) {
    vorbis_dsp_state decoder;
    verdict = vorbis_synthesis_init(&decoder, &info);
    if (verdict == 0) vorbis_dsp_clear(&decoder);
  }
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return verdict;
}

// Lengths of a whole code of many entries, more than one read of the
// lengths takes: 13 entries (one of 2 bits, twelve of 4), or a sparse book
// of 40 entries whose odd entries are unused (sixteen of 5 bits, four of 3).
// With one more bit on the last length the code is no longer whole.
std::vector<uint32_t> ManyLengths(bool sparse, bool whole = true) {
  std::vector<uint32_t> lengths;
  if (!sparse) {
    lengths.assign(13, 4);
    lengths[0] = 2;
  } else {
    for (uint32_t i = 0; i < 40; ++i) lengths.push_back(i % 2 ? 0 : i / 2 < 16 ? 5 : 3);
  }
  for (size_t i = lengths.size(); i-- > 0;) {
    if (lengths[i] && !whole) {
      ++lengths[i];
      break;
    }
  }
  return lengths;
}

TEST(VorbisSetup, TheHandMadeSetupIsOneTheDecoderTakes) {
  const SetupFields plain;
  EXPECT_EQ(LibraryVerdict(plain), 0);
  EXPECT_EQ(Check(plain), "");
  // Other layouts of sound codebooks: ordered lengths, a sparse book of one
  // used entry, the two kinds of value lookup; coupling and floor 0.
  SetupFields other;
  other.books = {Book{}, Book{1, {1, 2, 3, 3}, true}, Book{1, {0, 1, 0}}, Book{2, {1, 1}, false, 1},
                 Book{2, {2, 2, 2, 2}, false, 2}};
  other.books.push_back(Book{1, ManyLengths(false)});
  other.books.push_back(Book{1, ManyLengths(true)});
  other.couplingSteps = 1;
  other.cascade = 1;
  other.stageBook = 3;
  EXPECT_EQ(LibraryVerdict(other), 0);
  EXPECT_EQ(Check(other), "");
  // The most entries a book may have, and the most lookup values.
  SetupFields largest;
  largest.books = {Book{}, Book{1, std::vector<uint32_t>(65536, 16), true},
                   Book{1024, std::vector<uint32_t>(4096, 12), true, 1}};
  EXPECT_EQ(LibraryVerdict(largest), 0);
  EXPECT_EQ(Check(largest), "");
  other.floorType = 0;
  other.floor0Book = 4;
  EXPECT_EQ(LibraryVerdict(other), 0);
  EXPECT_EQ(Check(other), "");
}

TEST(VorbisSetup, EachInconsistentFieldIsRefusedAndNamed) {
  struct Case {
    const char* what;
    std::function<void(SetupFields&)> change;
    const char* why;
  } cases[] = {
      {"no dimensions", [](SetupFields& s) { s.books[0].dimensions = 0; }, "codebook 0 has dimension 0"},
      {"bad sync", [](SetupFields& s) { s.books[0].sync = 0x564343; }, "codebook 0 has no sync pattern"},
      {"unused codes",
       [](SetupFields& s) {
         s.books[0].lengths = {1, 2};
       },
       "codebook 0 has codeword lengths that leave codes unused"},
      {"too many codes",
       [](SetupFields& s) {
         s.books[0].lengths = {1, 1, 1};
       },
       "codebook 0 has more codewords than its lengths allow"},
      {"sparse, unused codes",
       [](SetupFields& s) {
         s.books[0].lengths = {0, 1, 0, 2};
       },
       "codebook 0 has codeword lengths that leave codes unused"},
      {"one long codeword",
       [](SetupFields& s) {
         s.books[0].lengths = {0, 4, 0};
       },
       "codebook 0 has one codeword, of more than one bit"},
      {"many, unused codes", [](SetupFields& s) { s.books[0].lengths = ManyLengths(false, false); },
       "codebook 0 has codeword lengths that leave codes unused"},
      {"many sparse, unused codes", [](SetupFields& s) { s.books[0].lengths = ManyLengths(true, false); },
       "codebook 0 has codeword lengths that leave codes unused"},
      {"ordered past its entries",
       [](SetupFields& s) {
         s.books[0].ordered = true;
         s.books[0].lengths = {1, 2, 2};
         s.books[0].surplus = 1;
       },
       "codebook 0 gives lengths to more entries than it has"},
      {"lookup type 3", [](SetupFields& s) { s.books[0].lookup = 3; }, "codebook 0 has lookup type 3"},
      // The decoder library built a code of a million entries on its stack,
      // and overflowed it; an ordered book declares them in a few bytes.
      {"a million entries",
       [](SetupFields& s) {
         s.books[0].ordered = true;
         s.books[0].lengths.assign(1u << 20, 20);
       },
       "codebook 0 has 1048576 entries, more than 65536"},
      // Each such book is 4 Mi floats for the library: two are too many.
      {"lookups too large",
       [](SetupFields& s) {
         s.books.assign(2, Book{1024, std::vector<uint32_t>(4096, 12), true, 1});
       },
       "codebook 1 takes the books' lookups past 4194304 values"},
      {"time domain", [](SetupFields& s) { s.timeType = 1; }, "time domain transform 0 is not of type 0"},
      {"floor type", [](SetupFields& s) { s.floorType = 2; }, "floor 0 is of type 2"},
      {"floor book", [](SetupFields& s) { s.floorBook = 2; }, "floor 0 names codebook 1 of 1"},
      {"floor 0 book", [](SetupFields& s) { s.floorType = 0, s.floor0Book = 9; }, "floor 0 names codebook 9 of 1"},
      {"floor points",
       [](SetupFields& s) {
         s.floorPoints = {64, 64};
       },
       "floor 0 has two points at one position"},
      {"floor at an end", [](SetupFields& s) { s.floorPoints = {0}; }, "floor 0 has two points at one position"},
      {"residue type", [](SetupFields& s) { s.residueType = 3; }, "residue 0 is of type 3"},
      {"classbook", [](SetupFields& s) { s.classbook = 1; }, "residue 0 names codebook 1 of 1"},
      {"stage book",
       [](SetupFields& s) {
         s.cascade = 0x81;
         s.stageBook = 200;
       },
       "residue 0 names codebook 200 of 1"},
      {"coupled with itself",
       [](SetupFields& s) {
         s.couplingSteps = 1;
         s.angle = 0;
       },
       "mapping 0 couples channels 0 and 0 of 2"},
      {"mapping floor", [](SetupFields& s) { s.mappingFloor = 1; }, "mapping 0 names floor 1 of 1"},
      {"mapping residue", [](SetupFields& s) { s.mappingResidue = 4; }, "mapping 0 names residue 4 of 1"},
      {"mode mapping", [](SetupFields& s) { s.modeMapping = 1; }, "mode 0 names mapping 1 of 1"},
      {"framing", [](SetupFields& s) { s.framing = 0; }, "the framing bit is not set"},
      {"cut in the books", [](SetupFields& s) { s.cutTo = 12; }, "the setup header ends inside codebook 0"},
      {"cut in the modes", [](SetupFields& s) { s.cutTo = SetupPacket(SetupFields{}).size() - 2; },
       "the setup header ends inside mode 0"},
  };
  for (const Case& c : cases) {
    SetupFields setup;
    c.change(setup);
    EXPECT_EQ(Check(setup), c.why) << c.what;
  }
  // A mono stream has no second channel to couple with.
  SetupFields coupled;
  coupled.couplingSteps = 1;
  EXPECT_EQ(Check(coupled, 2), "");
  EXPECT_EQ(Check(coupled, 1), "mapping 0 couples channels 0 and 0 of 1");
}

TEST(VorbisSetup, HeadersWithoutTheirSignatureOrOfNoChannelsAreRefused) {
  const std::vector<uint8_t> setup = SetupPacket(SetupFields{});
  const std::vector<uint8_t> comment = CommentPacket();
  EXPECT_EQ(CheckVorbisSetup(comment.data(), comment.size(), 2), "the setup header has no signature");
  EXPECT_EQ(CheckVorbisComment(setup.data(), setup.size()), "the comment header has no signature");
  EXPECT_EQ(CheckVorbisComment(comment.data(), comment.size()), "");
  EXPECT_EQ(CheckVorbisSetup(setup.data(), 6, 2), "the setup header has no signature");

  struct Case {
    std::vector<uint8_t> packet;
    const char* why;
    int32_t channels;
  } cases[] = {
      {IdentificationPacket(2), "", 2},
      {IdentificationPacket(255), "", 255},
      {IdentificationPacket(0), "the identification header has no channels", 0},
      {IdentificationPacket(1, 0xB8, 1), "the identification header is of version 1", 0},
      {IdentificationPacket(1, 0x8B), "the identification header has blocks of 2^11 and 2^8", 0},
      {IdentificationPacket(1, 0xE5), "the identification header has blocks of 2^5 and 2^14", 0},
      {comment, "the identification header has no signature", 0},
  };
  for (const Case& c : cases) {
    int32_t channels = 0;
    EXPECT_EQ(CheckVorbisIdentification(c.packet.data(), c.packet.size(), &channels), c.why) << c.why;
    EXPECT_EQ(channels, c.channels) << c.why;
  }
  const std::vector<uint8_t> cut = IdentificationPacket(2);
  EXPECT_EQ(CheckVorbisIdentification(cut.data(), cut.size() - 1, nullptr), "the identification header is cut short");
}

}  // namespace
