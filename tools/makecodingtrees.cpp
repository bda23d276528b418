// Writes wgafnet/codingtrees.h: the 31 byte-coding trees of the message coding.
//
// Each context is a complete prefix code over the 256 byte values, tuned to
// the kind of field it carries. Weights are integers (no floating point, so
// the output is the same on every machine); code lengths come from
// length-limited Huffman coding (package-merge), and the tree is then built
// bottom-up from those lengths, lightest pair first, so that nodes are
// numbered in the order they are made and the root is node 510.
//
//   makecodingtrees                 writes the header to standard output
//   makecodingtrees <file>          writes it to <file>
//   makecodingtrees --check <file>  exits 1 when <file> differs from it
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kContexts = 31;
constexpr int kSymbols = 256;
constexpr int kStringContext = 5;
constexpr int kPermutedContext = 18;
constexpr int kStringLimit = 23;  // the longest code of all, only in the string context
constexpr int kOtherLimit = 22;

using Weights = std::array<uint64_t, kSymbols>;
using Lengths = std::array<int, kSymbols>;

struct Tree {
  std::array<std::array<uint16_t, 2>, 255> node{};  // node 256 + i
};

// ---- weight models -------------------------------------------------------

struct Model {
  Weights w;
  explicit Model(uint64_t floor) { w.fill(floor); }
  Model& Set(int b, uint64_t v) {
    w[b] = v;
    return *this;
  }
  Model& Add(int b, uint64_t v) {
    w[b] += v;
    return *this;
  }
  Model& AddRange(int from, int to, uint64_t v) {
    for (int b = from; b <= to; ++b) w[b] += v;
    return *this;
  }
  // start, start*num/den, ... over [from, to].
  Model& Geometric(int from, int to, uint64_t start, uint64_t num, uint64_t den) {
    uint64_t cur = start;
    for (int b = from; b <= to; ++b) {
      w[b] += cur;
      cur = cur * num / den;
    }
    return *this;
  }
  // A bump centred on c that falls off geometrically on both sides.
  Model& Bump(int c, int radius, uint64_t peak, uint64_t num, uint64_t den) {
    uint64_t cur = peak;
    for (int d = 0; d <= radius; ++d) {
      if (c - d >= 0) w[c - d] += cur;
      if (d && c + d < kSymbols) w[c + d] += cur;
      cur = cur * num / den;
    }
    return *this;
  }
  // A deterministic ripple so that near-uniform contexts are not all 8-bit.
  Model& Ripple(uint64_t amplitude, uint32_t seed) {
    uint32_t s = seed;
    for (int b = 0; b < kSymbols; ++b) {
      s = s * 1103515245u + 12345u;
      w[b] += (s >> 16) % (amplitude + 1);
    }
    return *this;
  }
};

// Letters, digits and punctuation of chat and login texts, per 100000 bytes,
// scaled by 2^16 so that the rare bytes' share is tiny.
Weights TextWeights() {
  Model m(1);
  struct {
    char c;
    uint64_t f;
  } const lower[] = {{'e', 12500}, {'t', 7600}, {'a', 6900}, {'o', 6400}, {'i', 6000}, {'n', 5900}, {'s', 5500},
                     {'r', 5300},  {'h', 4300}, {'l', 3600}, {'d', 3300}, {'c', 2500}, {'u', 2500}, {'m', 2100},
                     {'f', 1800},  {'p', 1800}, {'g', 1700}, {'w', 1600}, {'y', 1600}, {'b', 1300}, {'v', 900},
                     {'k', 700},   {'x', 160},  {'j', 140},  {'q', 90},   {'z', 80}};
  for (const auto& l : lower) {
    m.Set(static_cast<unsigned char>(l.c), l.f * 16);
    m.Set(static_cast<unsigned char>(l.c - 'a' + 'A'), l.f * 16 / 11 + 16);
  }
  m.Set(' ', 17500 * 16);
  m.Set(0, 5200 * 16);  // the terminator of every string
  for (int d = '0'; d <= '9'; ++d) m.Set(d, (420 - static_cast<uint64_t>(d - '0') * 20) * 16);
  struct {
    char c;
    uint64_t f;
  } const punct[] = {{'.', 950}, {',', 800}, {'\'', 320}, {'!', 230}, {'?', 220}, {'-', 210}, {'_', 160}, {':', 120},
                     {'"', 110}, {'(', 60},  {')', 60},   {'/', 55},  {';', 40},  {'*', 35},  {'@', 30},  {'#', 25},
                     {'&', 25},  {'+', 25},  {'=', 20},   {'[', 15},  {']', 15},  {'<', 12},  {'>', 12},  {'%', 12},
                     {'$', 10},  {'~', 6},   {'^', 5},    {'|', 5},   {'{', 4},   {'}', 4},   {'\\', 4},  {'`', 3}};
  for (const auto& p : punct) m.Set(static_cast<unsigned char>(p.c), p.f * 16);
  m.Set('\n', 90 * 16).Set('\t', 8 * 16);
  // Everything else (control bytes, bytes above 127) stays at weight 1, far
  // below the rest: those take the longest codes.
  for (auto& v : m.w)
    if (v > 1) v *= 4096;
  return m.w;
}

// The weights of every context but the permuted one.
Weights ContextWeights(int ctx) {
  switch (ctx) {
    case 0:  // login bytes, proof bytes, 32-bit values, fragment ids and counts
      return Model(48).Add(0, 900).AddRange(1, 15, 60).Ripple(24, 100).w;
    case 1:  // message types: object updates dominate
      return Model(1)
          .Set(3, 1000000)
          .Set(0, 190000)
          .Set(4, 150000)
          .Set(8, 52000)
          .Set(1, 21000)
          .Set(2, 19000)
          .Set(10, 9000)
          .Set(5, 5000)
          .Set(7, 4200)
          .Set(6, 3000)
          .Set(9, 1800)
          .w;
    case 2:  // game-event kinds
      return Model(2).Geometric(0, 63, 60000, 15, 16).Add(20, 30000).Add(15, 8000).w;
    case 3:  // kinds of server notifications
      return Model(1).Geometric(0, 40, 40000, 7, 8).Add(4, 20000).w;
    case 4:  // codes of server requests
      return Model(1).Geometric(0, 60, 30000, 9, 10).Add(20, 60000).Add(48, 25000).w;
    case 6:  // small counts and flags
      return Model(3).Geometric(0, 31, 50000, 3, 4).Add(255, 4000).w;
    case 7:  // owner, user and event-source ids: a low byte, then a mostly zero high byte
      return Model(80).Add(0, 26000).AddRange(1, 15, 400).Geometric(1, 64, 300, 15, 16).Ripple(40, 700).w;
    case 8:  // object serials
      return Model(120).Add(0, 22000).Geometric(1, 32, 900, 7, 8).Ripple(60, 800).w;
    case 9:  // small signed values, two's complement
      return Model(2).Geometric(0, 40, 30000, 4, 5).Bump(255, 40, 24000, 4, 5).w;
    case 10:  // object class ids: a low byte and a high byte that is 0 or has bit 7 set
      return Model(6).Geometric(0, 255, 2000, 63, 64).Add(0, 30000).Add(0x80, 6000).Ripple(30, 1000).w;
    case 11:  // game-event destinations
      return Model(4).Add(0, 40000).Add(0x80, 12000).Add(0xFF, 9000).Geometric(1, 64, 900, 15, 16).w;
    case 12:  // bit counts of object states and user data: a spread low byte, a small high byte
    case 13:  // bit counts of game events and fragment pieces
    case 14:  // bit counts of server requests
    case 15:  // bit counts of notifications and the login reply
      return Model(90)
          .Add(0, 16000 - static_cast<uint64_t>(ctx - 12) * 2500)
          .Geometric(1, 12, 9000, 2, 3)
          .Ripple(50, static_cast<uint32_t>(ctx) * 31u)
          .w;
    case 16:  // times in milliseconds
      return Model(200).Ripple(40, 1600).Add(0, 600).w;
    case 17:  // raw bytes of scripts' own fields
      return Model(64).Ripple(64, 1700).Add(0, 2000).Add(255, 800).Add(1, 700).w;
    case 19:  // exponents of orientation components, mostly in [0.0625, 1]
      return Model(1).Bump(0x7E, 12, 90000, 1, 2).Set(0x7F, 60000).Add(0, 25000).Add(0x7E, 30000).w;
    case 20:  // sign and mantissa bytes of orientation components
    case 23:  // of positions
      return Model(300).Ripple(30, static_cast<uint32_t>(ctx) * 977u).Add(0, 120).Add(0x80, 90).w;
    case 21:  // exponents of general floats
      return Model(1).Bump(0x80, 24, 40000, 7, 8).Add(0, 20000).w;
    case 22:  // exponents of positions, up to about 1.5 million
      return Model(1).Bump(0x8D, 16, 50000, 9, 10).Add(0, 9000).Add(0x7F, 2000).w;
    case 24:  // exponents of velocities
      return Model(1).Bump(0x84, 14, 50000, 5, 6).Add(0, 70000).w;
    case 25:  // mantissa bytes of velocities: zero for objects at rest
    case 27:  // of angular velocities
      return Model(300).Ripple(40, static_cast<uint32_t>(ctx) * 313u).Add(0, 9000).w;
    case 26:  // exponents of angular velocities: mostly at rest
      return Model(1).Bump(0x7C, 10, 30000, 3, 4).Add(0, 150000).w;
    case 28:  // mantissa bytes of truncated floats
      return Model(250).Ripple(50, 2800).Add(0, 4000).Add(0x80, 1500).w;
    case 29:  // unit-vector and quaternion steps
      return Model(220).Ripple(60, 2900).Add(0, 5000).Add(255, 3000).Add(127, 1200).Add(128, 1200).w;
    case 30:  // anything else
      return Model(256).Ripple(128, 3000).w;
  }
  return Model(1).w;
}

// ---- code lengths --------------------------------------------------------

// Package-merge: optimal code lengths no longer than limit.
Lengths LimitedLengths(const Weights& w, int limit) {
  struct Item {
    uint64_t weight;
    std::vector<uint8_t> count;  // how often each symbol occurs in the item
  };
  std::vector<int> order(kSymbols);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return w[a] < w[b]; });
  std::vector<Item> leaves;
  for (int s : order) {
    Item it{w[s], std::vector<uint8_t>(kSymbols, 0)};
    it.count[s] = 1;
    leaves.push_back(std::move(it));
  }
  auto lighter = [](const Item& a, const Item& b) { return a.weight < b.weight; };
  std::vector<Item> list = leaves;
  for (int level = 2; level <= limit; ++level) {
    std::vector<Item> packages;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
      Item p{list[i].weight + list[i + 1].weight, list[i].count};
      for (int s = 0; s < kSymbols; ++s) p.count[s] += list[i + 1].count[s];
      packages.push_back(std::move(p));
    }
    std::vector<Item> merged;
    std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(merged), lighter);
    list = std::move(merged);
  }
  Lengths len{};
  for (int i = 0; i < 2 * kSymbols - 2; ++i)
    for (int s = 0; s < kSymbols; ++s) len[s] += list[i].count[s];
  return len;
}

// Builds the tree level by level from the deepest up; at each level the items
// (leaves of that length and the nodes made one level below) are paired
// lightest first.
Tree TreeFromLengths(const Lengths& len, const Weights& w) {
  struct Item {
    uint64_t weight;
    int id;
  };
  Tree t;
  int maxLen = *std::max_element(len.begin(), len.end());
  std::vector<Item> pending;
  int next = 256;
  for (int d = maxLen; d >= 1; --d) {
    std::vector<Item> items = pending;
    for (int s = 0; s < kSymbols; ++s)
      if (len[s] == d) items.push_back({w[s], s});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return a.weight != b.weight ? a.weight < b.weight : a.id < b.id;
    });
    pending.clear();
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      t.node[next - 256] = {static_cast<uint16_t>(items[i].id), static_cast<uint16_t>(items[i + 1].id)};
      pending.push_back({items[i].weight + items[i + 1].weight, next++});
    }
    if (items.size() % 2) {
      std::fprintf(stderr, "makecodingtrees: lengths are not complete at depth %d\n", d);
      std::exit(2);
    }
  }
  if (next != 511 || pending.size() != 1) {
    std::fprintf(stderr, "makecodingtrees: tree has %d nodes\n", next - 256);
    std::exit(2);
  }
  return t;
}

// Every byte an 8-bit code, code(b) = 167 b + 0xF1 (mod 256): odd steps and an
// odd offset leave no byte coded as itself, and byte 0 is coded 0xF1.
Tree PermutedTree() {
  std::array<int, kSymbols> byCode{};
  for (int b = 0; b < kSymbols; ++b) byCode[(b * 167 + 0xF1) & 0xFF] = b;
  Tree t;
  std::vector<int> level(byCode.begin(), byCode.end());  // in code order
  int next = 256;
  while (level.size() > 1) {
    std::vector<int> up;
    for (size_t i = 0; i < level.size(); i += 2) {
      t.node[next - 256] = {static_cast<uint16_t>(level[i]), static_cast<uint16_t>(level[i + 1])};
      up.push_back(next++);
    }
    level = std::move(up);
  }
  return t;
}

// ---- checks --------------------------------------------------------------

void Depths(const Tree& t, int node, int depth, uint32_t code, Lengths& len, std::array<uint32_t, 256>& codes) {
  if (node < 256) {
    len[node] = depth;
    codes[node] = code;
    return;
  }
  for (int bit = 0; bit < 2; ++bit)
    Depths(t, t.node[node - 256][bit], depth + 1, (code << 1) | static_cast<uint32_t>(bit), len, codes);
}

void Fail(int ctx, const char* what) {
  std::fprintf(stderr, "makecodingtrees: context %d: %s\n", ctx, what);
  std::exit(2);
}

// The properties the protocol promises of the trees.
void Check(int ctx, const Tree& t) {
  for (int i = 0; i < 255; ++i)
    for (int bit = 0; bit < 2; ++bit)
      if (t.node[i][bit] >= 256 + i) Fail(ctx, "a child is not numbered below its node");
  Lengths len{};
  std::array<uint32_t, 256> codes{};
  len.fill(0);
  Depths(t, 510, 0, 0, len, codes);
  uint64_t kraft = 0;
  for (int s = 0; s < kSymbols; ++s) {
    if (len[s] < 1 || len[s] > kStringLimit) Fail(ctx, "a code length is out of range");
    kraft += uint64_t{1} << (kStringLimit - len[s]);
  }
  if (kraft != uint64_t{1} << kStringLimit) Fail(ctx, "the code is not complete");
  int maxLen = *std::max_element(len.begin(), len.end());
  int minLen = *std::min_element(len.begin(), len.end());
  if (ctx == kStringContext) {
    if (maxLen != kStringLimit) Fail(ctx, "the longest string code is not 23 bits");
    if (len[' '] != 3 || len['e'] != 3 || minLen != 3) Fail(ctx, "space and e are not the shortest, 3-bit codes");
  } else if (maxLen > kOtherLimit) {
    Fail(ctx, "a code is as long as the string context's longest");
  }
  if (ctx == 1 && len[3] != 1) Fail(ctx, "byte 3 has no 1-bit code");
  if (ctx == kPermutedContext) {
    for (int s = 0; s < kSymbols; ++s)
      if (len[s] != 8 || codes[s] == static_cast<uint32_t>(s)) Fail(ctx, "not a fixed-point-free 8-bit code");
    if (codes[0] != 0xF1) Fail(ctx, "byte 0 is not coded 0xF1");
  }
}

std::string Generate() {
  std::ostringstream out;
  std::vector<Tree> trees;
  std::vector<std::string> notes;
  for (int ctx = 0; ctx < kContexts; ++ctx) {
    Tree t;
    if (ctx == kPermutedContext) {
      t = PermutedTree();
    } else {
      Weights w = ctx == kStringContext ? TextWeights() : ContextWeights(ctx);
      t = TreeFromLengths(LimitedLengths(w, ctx == kStringContext ? kStringLimit : kOtherLimit), w);
    }
    Check(ctx, t);
    Lengths len{};
    std::array<uint32_t, 256> codes{};
    Depths(t, 510, 0, 0, len, codes);
    char note[96];
    std::snprintf(note, sizeof note, "//   context %2d: codes of %d to %d bits\n", ctx,
                  *std::min_element(len.begin(), len.end()), *std::max_element(len.begin(), len.end()));
    notes.push_back(note);
    trees.push_back(t);
  }
  out << "// Generated by tools/makecodingtrees.cpp; do not edit. Regenerate with\n"
         "//   cmake --build --preset <preset> --target regenerate_coding_trees\n"
         "// The test codingtrees_up_to_date fails while this file and the tool disagree.\n"
         "//\n"
         "// The 31 byte-coding trees of the message coding. Both ends of a connection\n"
         "// and every recording must use these same trees. kCodingTrees[c][i] is node\n"
         "// 256 + i of context c: {child for bit 0, child for bit 1}; a child below 256\n"
         "// is a leaf, the byte value itself. The root is node 510, and both children\n"
         "// of a node are numbered below it.\n"
         "//\n";
  for (const auto& n : notes) out << n;
  out << "#pragma once\n\n#include <cstdint>\n\ninline constexpr uint16_t kCodingTrees[31][255][2] = {\n";
  for (int ctx = 0; ctx < kContexts; ++ctx) {
    out << "    {\n";
    for (int i = 0; i < 255; ++i) {
      if (i % 8 == 0) out << "        ";
      out << '{' << trees[ctx].node[i][0] << ", " << trees[ctx].node[i][1] << '}';
      if (i != 254) out << ',';
      out << ((i % 8 == 7 || i == 254) ? "\n" : " ");
    }
    out << "    }" << (ctx != kContexts - 1 ? "," : "") << "\n";
  }
  out << "};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string text = Generate();
  if (argc == 3 && std::string(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream have;
    have << in.rdbuf();
    if (have.str() != text) {
      std::fprintf(stderr, "%s is not what tools/makecodingtrees.cpp generates; regenerate it\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: makecodingtrees [<output file> | --check <file>]\n");
    return 2;
  }
  FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : stdout;
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out != stdout) ok = std::fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}
