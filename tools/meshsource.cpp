/*
 * Parses the mesh text into a Source and turns a Source into file bytes. ParseMeshSource cuts the
 * text into lines, SplitWords cuts a line into words, and Parser appends what they describe to the
 * Source, remembering whether a material or an object is open. Statements refer only to what
 * earlier lines defined, so their order matters. The first error empties the Source and ends the
 * parse. WriteMeshFile relies on the indices the parser has checked and does not check them again.
 */
#include "tools/meshsource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "tools/gafgl2writer.h"

namespace meshsource {

namespace {

// The words of a line; a word that starts with a quote runs to the next
// quote and keeps neither. False for a quote that is never closed.
bool SplitWords(std::string_view line, std::vector<std::string>& words) {
  // Blanks, including the '\r' of a CRLF line end, separate words. An unquoted word also ends at a
  // quote or a '#', so a"b" gives two words and hull#x gives hull, while a '#' inside quotes is
  // kept as text.
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      // A quoted word is marked so that it is never read as a keyword.
      words.back().insert(0, 1, '\0');
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '"' &&
           line[end] != '#')
      ++end;
    words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// An empty quoted text is still one character long, the mark itself, so it counts as quoted and
// not as an empty word.
bool IsQuoted(const std::string& word) { return !word.empty() && word[0] == '\0'; }

// A word as a message shows it: in quotes, without its quoted-text mark.
// Appended piece by piece: the release compiler's overlap check misreads
// the same built from temporaries.
std::string Shown(const std::string& word) {
  std::string shown(1, '"');
  shown.append(word, IsQuoted(word) ? 1 : 0, std::string::npos);
  shown.push_back('"');
  return shown;
}

// Takes a word only if the whole of it is a number: 1.5 passes, 1.5x does not. from_chars also
// reads inf and nan, hence the finite test; a nan would slip past the size comparison. The size
// limit holds for colours, powers and glow as well as for positions.
bool Number(const std::string& word, float& out) {
  if (IsQuoted(word)) return false;
  double value = 0;
  const char* first = word.data();
  const char* last = first + word.size();
  const auto [end, problem] = std::from_chars(first, last, value);
  if (problem != std::errc() || end != last || !std::isfinite(value) || std::fabs(value) > kMaxCoordinate)
    return false;
  out = static_cast<float>(value);
  return true;
}

// Reads an unsigned decimal, so a minus sign is refused. For a word such as 12x, out is already 12
// when this returns false, so callers must not use it then.
bool Index(const std::string& word, uint32_t& out) {
  if (IsQuoted(word) || word.empty()) return false;
  const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), out);
  return problem == std::errc() && end == word.data() + word.size();
}

// Accepts the ASCII characters from '!' to '~'; blanks, control characters and bytes from 0x7F up
// are refused.
bool GoodName(const std::string& word) {
  if (word.empty() || IsQuoted(word) || word.size() > kMaxNameLength) return false;
  for (const char c : word)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

std::array<float, 3> Sub(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

std::array<float, 3> Cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Squares and sums in double, so that short vectors keep their precision when compared with small
// limits such as the one in AddFace.
double Length(const std::array<float, 3>& v) {
  return std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
}

// Holds the state between lines: the open material or object is the last one in the Source, and
// m_inMaterial tells which of the two takes the next line. It writes straight into the caller's
// Source, which must outlive it and start empty.
class Parser {
 public:
  explicit Parser(Source& out) : m_out(out) {}

  // Needs at least one word; ParseMeshSource skips blank and comment lines before calling. On
  // false, reason holds the message without its line number.
  bool Line(const std::vector<std::string>& w, std::string& reason) {
    const std::string& k = w[0];
    if (IsQuoted(k)) return Fail(reason, "a statement cannot start with a quoted text");
    if (k == "material") return StartMaterial(w, reason);
    if (k == "object") return StartObject(w, reason);
    if (k == "colour" || k == "ambient" || k == "specular" || k == "glow") return MaterialLine(w, reason);
    if (k == "radius" || k == "vertex" || k == "face" || k == "box" || k == "node") return ObjectLine(w, reason);
    return Fail(reason, std::string("unknown statement ").append(Shown(k)));
  }

  // Runs after the last line, because an object may get its faces or nodes at any point until
  // then. An object with nodes alone is accepted; one with only corners is not.
  bool Finish(std::string& reason) {
    for (const Object& o : m_out.objects)
      if (o.faces.empty() && o.nodes.empty()) return Fail(reason, "object " + o.name + " has neither faces nor nodes");
    if (m_out.objects.empty()) return Fail(reason, "the source has no object");
    return true;
  }

 private:
  static bool Fail(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
  }

  // n counts the keyword too, but the message does not: "colour 1 1" has 3 words where 5 are
  // needed, and reads "colour takes 4 values, not 2".
  bool Count(const std::vector<std::string>& w, size_t n, std::string& reason) {
    if (w.size() == n) return true;
    return Fail(reason, w[0] + " takes " + std::to_string(n - 1) + " values, not " + std::to_string(w.size() - 1));
  }

  // Reads w[from] to w[from + n - 1] without checking the length, so Count has to succeed first. A
  // failure partway leaves the earlier values stored, which does no harm as the parse then drops
  // the whole Source.
  bool Numbers(const std::vector<std::string>& w, size_t from, float* out, size_t n, std::string& reason) {
    for (size_t i = 0; i < n; ++i)
      if (!Number(w[from + i], out[i])) return Fail(reason, Shown(w[from + i]).append(" is not a usable number"));
    return true;
  }

  bool StartMaterial(const std::vector<std::string>& w, std::string& reason) {
    if (!Count(w, 2, reason)) return false;
    if (!GoodName(w[1])) return Fail(reason, "a name is one word of at most 31 printable characters");
    if (m_materials.count(w[1])) return Fail(reason, "material " + w[1] + " is already defined");
    if (m_out.materials.size() >= kMaxMaterials) return Fail(reason, "too many materials");
    // The size before the append is the index of the new material. Faces keep this index and not a
    // pointer, since the vector may move its elements as it grows.
    m_materials[w[1]] = m_out.materials.size();
    m_out.materials.emplace_back().name = w[1];
    m_inMaterial = true;
    return true;
  }

  bool StartObject(const std::vector<std::string>& w, std::string& reason) {
    if (!Count(w, 2, reason)) return false;
    if (!GoodName(w[1])) return Fail(reason, "a name is one word of at most 31 printable characters");
    for (const Object& o : m_out.objects)
      if (o.name == w[1]) return Fail(reason, "object " + w[1] + " is already defined");
    if (m_out.objects.size() >= kMaxObjects) return Fail(reason, "too many objects");
    m_out.objects.emplace_back().name = w[1];
    // Closes any open material, so that colour and glow lines are refused until the next material
    // statement.
    m_inMaterial = false;
    return true;
  }

  bool MaterialLine(const std::vector<std::string>& w, std::string& reason) {
    if (!m_inMaterial) return Fail(reason, w[0] + " outside a material");
    Material& m = m_out.materials.back();
    if (w[0] == "glow") {
      if (!Count(w, 2, reason) || !Numbers(w, 1, &m.glow, 1, reason)) return false;
      m.hasGlow = true;
      return true;
    }
    if (!Count(w, 5, reason)) return false;
    // Both the choice and the flags go by the keyword. The colour has no flag because
    // WriteMeshFile writes it for each material, with its default of 1 1 1 1 if no line set it. A
    // repeated line replaces the earlier values.
    float* target = w[0] == "colour" ? m.colour.data() : w[0] == "ambient" ? m.ambient.data() : m.specular.data();
    if (!Numbers(w, 1, target, 4, reason)) return false;
    if (w[0] == "ambient") m.hasAmbient = true;
    if (w[0] == "specular") m.hasSpecular = true;
    return true;
  }

  bool ObjectLine(const std::vector<std::string>& w, std::string& reason) {
    // The test for an empty list catches lines before the first object, when m_inMaterial is still
    // false and back() would have nothing to return.
    if (m_inMaterial || m_out.objects.empty()) return Fail(reason, w[0] + " outside an object");
    Object& o = m_out.objects.back();
    if (w[0] == "radius") {
      if (!Count(w, 2, reason) || !Numbers(w, 1, &o.radius, 1, reason)) return false;
      if (o.radius <= 0) return Fail(reason, "a radius is above 0");
      o.hasRadius = true;
      return true;
    }
    if (w[0] == "vertex") {
      std::array<float, 3> v{};
      if (!Count(w, 4, reason) || !Numbers(w, 1, v.data(), 3, reason)) return false;
      if (o.vertices.size() >= kMaxVertices) return Fail(reason, "too many corners in object " + o.name);
      o.vertices.push_back(v);
      return true;
    }
    if (w[0] == "face") return FaceLine(o, w, reason);
    if (w[0] == "box") return BoxLine(o, w, reason);
    return NodeLine(o, w, reason);
  }

  bool FindMaterial(const std::string& name, size_t& index, std::string& reason) {
    const auto found = m_materials.find(name);
    if (found == m_materials.end()) return Fail(reason, std::string("no material named ").append(Shown(name)));
    index = found->second;
    return true;
  }

  // The corner numbers must already be checked, as they index the vertices directly. The length
  // compared is twice the triangle's area: corners in one line, such as (0,0,0), (1,0,0), (2,0,0),
  // or a corner named twice give 0 and are refused.
  bool AddFace(Object& o, Face face, std::string& reason) {
    if (o.faces.size() >= kMaxFaces) return Fail(reason, "too many faces in object " + o.name);
    // A face without area has no normal to light it by.
    const auto& v = o.vertices;
    const auto& c = face.corners;
    if (Length(Cross(Sub(v[c[1]], v[c[0]]), Sub(v[c[2]], v[c[0]]))) < 1e-12)
      return Fail(reason, "the face's first three corners enclose no area");
    o.faces.push_back(std::move(face));
    return true;
  }

  bool FaceLine(Object& o, const std::vector<std::string>& w, std::string& reason) {
    if (w.size() != 5 && w.size() != 6) return Fail(reason, "face takes a material and 3 or 4 corners");
    Face face;
    if (!FindMaterial(w[1], face.material, reason)) return false;
    for (size_t i = 2; i < w.size(); ++i) {
      uint32_t corner = 0;
      if (!Index(w[i], corner) || corner >= o.vertices.size())
        return Fail(reason, Shown(w[i]).append(" is not a corner of object ").append(o.name));
      face.corners.push_back(corner);
    }
    return AddFace(o, std::move(face), reason);
  }

  bool BoxLine(Object& o, const std::vector<std::string>& w, std::string& reason) {
    size_t material = 0;
    float b[6];
    if (!Count(w, 8, reason) || !FindMaterial(w[1], material, reason) || !Numbers(w, 2, b, 6, reason)) return false;
    if (b[3] <= 0 || b[4] <= 0 || b[5] <= 0) return Fail(reason, "a box's half sizes are above 0");
    if (o.vertices.size() + 8 > kMaxVertices) return Fail(reason, "too many corners in object " + o.name);
    // The box adds to corners the object already has, so its own start at this offset. They also
    // take part in the numbering: after a box in an empty object the next vertex is number 8.
    const auto first = static_cast<uint32_t>(o.vertices.size());
    // Corner k has bit 0 for +x, bit 1 for +y, bit 2 for +z.
    for (int k = 0; k < 8; ++k)
      o.vertices.push_back({b[0] + ((k & 1) ? b[3] : -b[3]), b[1] + ((k & 2) ? b[4] : -b[4]),
                            b[2] + ((k & 4) ? b[5] : -b[5])});
    // Each side counter-clockwise seen from outside: -x, +x, -y, +y, -z, +z.
    static constexpr uint32_t kSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                              {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    // For example +x uses corners 1, 3, 7, 5: the way from 1 to 3 is +y and from 1 to 7 is +y and
    // +z, and their cross product points to +x.
    for (const auto& side : kSides) {
      Face face{material, {first + side[0], first + side[1], first + side[2], first + side[3]}};
      // This can fail on a box with valid sizes. Near 1000000 floats lie 0.0625 apart, so a half
      // size of 0.01 there vanishes, corners coincide and a side has no area.
      if (!AddFace(o, std::move(face), reason)) return false;
    }
    return true;
  }

  bool NodeLine(Object& o, const std::vector<std::string>& w, std::string& reason) {
    Node node;
    if (!Count(w, 10, reason)) return false;
    if (!GoodName(w[1])) return Fail(reason, "a name is one word of at most 31 printable characters");
    node.name = w[1];
    if (!Numbers(w, 2, node.pose.data(), 7, reason)) return false;
    // The orientation is scaled to unit length, so 0 0 0 2 is stored as 0 0 0 1. One of length
    // near 0 has no direction to keep and would make the division meaningless.
    const double turn = std::sqrt(double{node.pose[3]} * node.pose[3] + double{node.pose[4]} * node.pose[4] +
                                  double{node.pose[5]} * node.pose[5] + double{node.pose[6]} * node.pose[6]);
    if (turn < 1e-6) return Fail(reason, "a node's orientation is not a rotation");
    for (int i = 3; i < 7; ++i) node.pose[static_cast<size_t>(i)] = static_cast<float>(node.pose[static_cast<size_t>(i)] / turn);
    if (!IsQuoted(w[9])) return Fail(reason, "a node's description is in quotes");
    // Drops the mark SplitWords put in front, so the length limit counts just the text between the
    // quotes.
    node.description = w[9].substr(1);
    if (node.description.size() > kMaxDescription) return Fail(reason, "a node's description is too long");
    if (o.nodes.size() >= kMaxNodes) return Fail(reason, "too many nodes in object " + o.name);
    o.nodes.push_back(std::move(node));
    return true;
  }

  Source& m_out;
  std::map<std::string, size_t> m_materials;
  bool m_inMaterial = false;
};

}  // namespace

bool ParseMeshSource(std::string_view text, Source& out, std::string& error) {
  // Parser only appends, so whatever the caller left in out has to go first.
  out = Source{};
  Parser parser(out);
  std::vector<std::string> words;
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // After a last line without a newline this lies one past the end of the text, which ends the
    // loop.
    at = end + 1;
    ++number;
    std::string reason;
    // A NUL from the text at the start of a word would pass for the mark of a quoted word, so such
    // lines are refused before they are split.
    if (line.find('\0') != std::string_view::npos) {
      reason = "a line holds a NUL character";
    } else if (!SplitWords(line, words)) {
      reason = "a quote is not closed";
    } else if (words.empty() || parser.Line(words, reason)) {
      continue;
    }
    error = "line " + std::to_string(number) + ": " + reason;
    out = Source{};
    return false;
  }
  std::string reason;
  if (!parser.Finish(reason)) {
    error = reason;
    out = Source{};
    return false;
  }
  return true;
}

// Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), pointing to the side from which they run
// counter-clockwise. The fixed result for a face without area only matters for a Source not made
// by the parser, since AddFace refuses such faces.
std::array<float, 3> FaceNormal(const Object& object, const Face& face) {
  const auto& v = object.vertices;
  const auto n = Cross(Sub(v[face.corners[1]], v[face.corners[0]]), Sub(v[face.corners[2]], v[face.corners[0]]));
  const double length = Length(n);
  if (length <= 0) return {0, 0, 1};
  return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length), static_cast<float>(n[2] / length)};
}

std::string WriteMeshFile(const Source& source) {
  gafgl2::GafGl2Writer w;
  for (const Material& m : source.materials) {
    w.Begin("MAT2").PaddedName(m.name);
    w.Colour("COLR", m.colour[0], m.colour[1], m.colour[2], m.colour[3]);
    if (m.hasAmbient) w.Colour("AMBI", m.ambient[0], m.ambient[1], m.ambient[2], m.ambient[3]);
    if (m.hasSpecular) w.Colour("SPEC", m.specular[0], m.specular[1], m.specular[2], m.specular[3]);
    if (m.hasGlow) w.Begin("ILUM").F32(m.glow).End();
    w.End();
  }
  for (const Object& o : source.objects) {
    float radius = o.radius;
    // The distance is measured from the object's origin, not from the middle of its corners. An
    // object with nodes alone and no corners gets 0.
    if (!o.hasRadius) {
      double farthest = 0;
      for (const auto& v : o.vertices) farthest = std::max(farthest, Length(v));
      radius = static_cast<float>(farthest);
    }
    // The End here closes INFO; GOB2 stays open for the attachments and meshes and is closed after
    // the loop over materials.
    w.Begin("GOB2").PaddedName(o.name).Begin("INFO").Floats({radius, 0}).End();
    for (const Node& n : o.nodes)
      w.Attachment(n.name, std::vector<float>(n.pose.begin(), n.pose.end()), 0, n.description);
    // Faces using materials 2, 0, 2 give the order 2, 0, and so two meshes, the first holding both
    // faces of material 2.
    std::vector<size_t> order;
    for (const Face& f : o.faces)
      if (std::find(order.begin(), order.end(), f.material) == order.end()) order.push_back(f.material);
    for (const size_t material : order) {
      std::vector<float> positions, normals, uvs;
      std::vector<uint32_t> indices;
      for (const Face& f : o.faces) {
        if (f.material != material) continue;
        const auto normal = FaceNormal(o, f);
        // Corners are copied for each face, because neighbours sharing one would need different
        // normals. With 4096 faces of 4 corners a mesh has at most 16384 vertices, so its indices
        // fit 16 bits.
        const auto base = static_cast<uint32_t>(positions.size() / 3);
        for (const uint32_t c : f.corners) {
          positions.insert(positions.end(), o.vertices[c].begin(), o.vertices[c].end());
          normals.insert(normals.end(), normal.begin(), normal.end());
          uvs.insert(uvs.end(), {0, 0});
        }
        // Fans out from the first corner: a quad with base 0 gives 0 1 2 and 0 2 3, along with
        // their reversals 0 2 1 and 0 3 2. Both windings share the same vertices and therefore the
        // front side's normal.
        for (uint32_t k = 1; k + 1 < f.corners.size(); ++k) {
          indices.insert(indices.end(), {base, base + k, base + k + 1});
          indices.insert(indices.end(), {base, base + k + 1, base + k});
        }
      }
      w.Mesh(source.materials[material].name, positions, normals, uvs, indices);
    }
    w.End();
  }
  return w.Finish();
}

}  // namespace meshsource
