/*
 * Serialises shader sections into one bundle string, then searches that string as a reader would
 * to confirm that each part is found where it was put. BuildBundle is the way in: it orders the
 * sections, has CheckSection vet each one and appends what BuildSection makes of the markers, the
 * parameter table and BuildContainer's output. The search is needed because names and GLSL are
 * free text that may contain a marker. BuildSection and BuildContainer check nothing themselves
 * and rely on CheckSection having passed.
 */
#include "tools/bundlewriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace shaderbundle {
namespace {

constexpr uint32_t kBindConstantBuffer = 4;

struct Markers {
  const char* start;
  const char* end;
  // The older form a reader also takes when the first is absent.
  const char* oldStart;
  const char* oldEnd;
};

const Markers& MarkersOf(Stage stage) {
  static const Markers vertex{"//HLSLVS", "//end HLSLVS", "VertexProgram", "vs_4_0"};
  static const Markers pixel{"//HLSLPS", "//end HLSLPS", "FragmentProgram", "ps_4_0"};
  return stage == Stage::kVertex ? vertex : pixel;
}

const char* StageName(Stage stage) { return stage == Stage::kVertex ? "vertex" : "pixel"; }

void PutU32(std::string& out, uint32_t v) {
  // Shifting byte by byte keeps the output little-endian on every host: 80 becomes the bytes 50 00
  // 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

size_t Find(std::string_view data, std::string_view marker, size_t from = 0) { return data.find(marker, from); }

// A semantic with a bound attribute; valid indices run from 0 to indices - 1, so TEXCOORD takes 0
// to 7 and POSITION only 0.
struct Binding {
  const char* semantic;
  uint32_t indices;
};
constexpr Binding kBindings[] = {{"POSITION", 1},  {"NORMAL", 1}, {"COLOR", 1}, {"SPECULAR", 1},
                                 {"POINTSIZE", 1}, {"B", 1},      {"B1", 1},    {"TEXCOORD", 8}};

bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

// Where the section of a stage lies as a reader finds it: the body's first
// and one-past-last byte; found false when a reader finds none.
struct Located {
  bool found = false;
  size_t start = 0;
  size_t bodyBegin = 0;
  size_t bodyEnd = 0;
};

// The older markers are tried only when the newer start marker is absent. Once a start is found
// the choice is final: a wrong kind byte or a missing end marker means not found, without a second
// attempt.
Located Locate(std::string_view data, Stage stage) {
  const Markers& m = MarkersOf(stage);
  Located at;
  const char* start = m.start;
  const char* end = m.end;
  size_t s = Find(data, start);
  if (s == std::string_view::npos) {
    start = m.oldStart;
    end = m.oldEnd;
    s = Find(data, start);
    if (s == std::string_view::npos) return at;
  }
  const size_t kind = s + std::strlen(start);
  if (kind >= data.size() || data[kind] != 'c') return at;
  // The search starts after the kind byte, so an end marker earlier in the data, such as that of a
  // preceding section, is not taken.
  const size_t e = Find(data, end, kind + 1);
  if (e == std::string_view::npos) return at;
  at.found = true;
  at.start = s;
  at.bodyBegin = kind + 1;
  at.bodyEnd = e;
  return at;
}

}  // namespace

// The empty result doubles as the "not bound" answer. TEXCOORD 1 gives "a_TEXCOORD1", TEXCOORD 0
// gives "a_TEXCOORD0" and POSITION 0 gives "a_POSITION", while POSITION 1 gives nothing.
std::string InputName(const std::string& semantic, uint32_t index) {
  for (const Binding& b : kBindings) {
    if (semantic != b.semantic || index >= b.indices) continue;
    std::string name = std::string("a_") + b.semantic;
    if (b.indices > 1 || index > 0) name += std::to_string(index);
    return name;
  }
  return {};
}

// Stops at the first broken rule. Passing it also guarantees that the length casts in
// BuildContainer and BuildSection lose nothing.
bool CheckSection(const Section& s, std::string& error) {
  const std::string where = std::string(StageName(s.stage)) + " shader: ";
  if (s.bufferBytes % 16 || s.bufferBytes > kMaxBufferBytes)
    return Fail(error, where + "the constant buffer is a multiple of 16 bytes up to 65536");
  if (s.parameters.size() > kMaxParameters) return Fail(error, where + "too many parameters");
  for (size_t i = 0; i < s.parameters.size(); ++i) {
    const Parameter& p = s.parameters[i];
    if (p.name.empty() || p.name.size() > kMaxNameLength)
      return Fail(error, where + "a parameter name of 1 to 255 bytes is needed");
    // The explicit length 3 keeps the NUL in the search set; without it the string would end
    // before that character.
    if (p.name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      return Fail(error, where + "parameter \"" + p.name + "\": a name holds no line break or NUL");
    // Constants and textures share one set of names, so a texture may not reuse a constant's name.
    for (size_t j = 0; j < i; ++j)
      if (s.parameters[j].name == p.name) return Fail(error, where + "parameter \"" + p.name + "\" given twice");
    if (p.texture) {
      // The bundle does not record which kind a parameter is, only its value, so the range has to
      // be checked here while the flag is known.
      if (p.value >= kTextureStages) return Fail(error, where + "texture \"" + p.name + "\": stage above 15");
    } else if (p.value % 4 || p.value >= s.bufferBytes) {
      return Fail(error, where + "constant \"" + p.name + "\": offset not 4-byte aligned inside the buffer");
    }
  }
  if (s.stage == Stage::kPixel && !s.inputs.empty()) return Fail(error, where + "only vertex shaders list inputs");
  if (s.inputs.size() > kMaxInputs) return Fail(error, where + "more than 16 inputs");
  for (size_t i = 0; i < s.inputs.size(); ++i) {
    const Input& in = s.inputs[i];
    const std::string name = InputName(in.semantic, in.index);
    // This has to precede the search of the GLSL below, because an empty name would be found in
    // any text.
    if (name.empty())
      return Fail(error, where + "input " + in.semantic + std::to_string(in.index) + " has no attribute binding");
    for (size_t j = 0; j < i; ++j)
      if (s.inputs[j].semantic == in.semantic && s.inputs[j].index == in.index)
        return Fail(error, where + "input " + name + " given twice");
    if (s.source.find(name) == std::string::npos)
      return Fail(error, where + "the GLSL does not declare the input " + name);
  }
  if (s.source.empty() || s.source.size() > kMaxSource) return Fail(error, where + "GLSL source of 1 byte to 1 MiB");
  if (s.source.find('\0') != std::string::npos) return Fail(error, where + "the GLSL holds a NUL byte");
  if (s.source.find("#version") == std::string::npos) return Fail(error, where + "the GLSL has no #version line");
  return true;
}

std::string BuildContainer(const Section& s) {
  std::string out = "DXBCKGLS";
  PutU32(out, kContainerVersion);
  PutU32(out, static_cast<uint32_t>(s.stage));
  if (s.stage == Stage::kVertex) {
    PutU32(out, static_cast<uint32_t>(s.inputs.size()));
    for (const Input& in : s.inputs) {
      // One byte holds the length and one the index, since CheckSection admits only semantics from
      // kBindings, at most 9 characters long, with indices up to 7.
      out.push_back(static_cast<char>(in.semantic.size()));
      out += in.semantic;
      out.push_back(static_cast<char>(in.index));
    }
  }
  PutU32(out, static_cast<uint32_t>(s.source.size()));
  out += s.source;
  return out;
}

std::string BuildSection(const Section& s) {
  const Markers& m = MarkersOf(s.stage);
  std::string out = m.start;
  out.push_back('c');
  // Six words make the 24-byte buffer description: the width comes first and the bind value third,
  // the rest are zero.
  for (uint32_t v : {s.bufferBytes, 0u, kBindConstantBuffer, 0u, 0u, 0u}) PutU32(out, v);
  PutU32(out, static_cast<uint32_t>(s.parameters.size()));
  for (const Parameter& p : s.parameters) {
    PutU32(out, static_cast<uint32_t>(p.name.size()));
    out += p.name;
    PutU32(out, p.value);
  }
  out += BuildContainer(s);
  out += m.end;
  return out;
}

bool BuildBundle(const std::vector<Section>& sections, std::string& out, std::string& error) {
  out.clear();
  std::vector<const Section*> ordered;
  // Walking the stages rather than the input puts the vertex shader first whatever order the
  // caller used, and exposes a second shader of the same stage.
  for (Stage stage : {Stage::kVertex, Stage::kPixel}) {
    const Section* found = nullptr;
    for (const Section& s : sections) {
      if (s.stage != stage) continue;
      if (found) return Fail(error, std::string("two ") + StageName(stage) + " shaders in one bundle");
      found = &s;
    }
    if (found) ordered.push_back(found);
  }
  if (ordered.empty()) return Fail(error, "a bundle holds at least one shader");
  struct Written {
    Stage stage;
    size_t start, bodyBegin, containerBegin, bodyEnd;
  };
  std::vector<Written> written;
  for (const Section* s : ordered) {
    if (!CheckSection(*s, error)) return false;
    const std::string section = BuildSection(*s);
    // Built again only for its length: the container ends where the end marker begins, so its
    // start follows by subtraction.
    const std::string container = BuildContainer(*s);
    const size_t start = out.size();
    // The extra byte is the kind. For a vertex section at 0 the marker takes bytes 0 to 7 and the
    // kind byte 8, so the body begins at 9; with no parameters the container begins at 9 + 24 + 4
    // = 37.
    const size_t bodyBegin = start + std::strlen(MarkersOf(s->stage).start) + 1;
    const size_t bodyEnd = start + section.size() - std::strlen(MarkersOf(s->stage).end);
    written.push_back({s->stage, start, bodyBegin, bodyEnd - container.size(), bodyEnd});
    out += section;
  }
  // Read back as a reader does: every section where it was written, its
  // container at the first "DXBC" of its body, and no section for a stage
  // that has none.
  for (Stage stage : {Stage::kVertex, Stage::kPixel}) {
    const Located at = Locate(out, stage);
    const auto w = std::find_if(written.begin(), written.end(), [&](const Written& x) { return x.stage == stage; });
    const std::string what = std::string(StageName(stage)) + " shader: ";
    if (w == written.end()) {
      // A reader that meets a start marker looks for the section's end and
      // reports its absence; the text must not name one at all.
      const Markers& m = MarkersOf(stage);
      // The older markers are ordinary words, so a bundle with only a pixel shader is refused if
      // its GLSL mentions "VertexProgram".
      if (at.found || Find(out, m.start) != std::string::npos || Find(out, m.oldStart) != std::string::npos)
        return Fail(error, what + "the bundle holds none, but its text holds the start marker of one");
      continue;
    }
    // GLSL that contains its own end marker, for example, makes Locate stop early, and bodyEnd no
    // longer matches.
    if (!at.found || at.start != w->start || at.bodyBegin != w->bodyBegin || at.bodyEnd != w->bodyEnd)
      return Fail(error, what + "a section marker occurs in the text of the bundle (in a name or the GLSL)");
    const size_t dxbc = std::string_view(out).substr(w->bodyBegin, w->bodyEnd - w->bodyBegin).find("DXBC");
    if (dxbc == std::string_view::npos || w->bodyBegin + dxbc != w->containerBegin)
      return Fail(error, what + "\"DXBC\" occurs in the parameter table before the container");
  }
  // Only now is the content of out fit for use; after a failed read-back it still holds the
  // rejected bytes.
  return true;
}

}  // namespace shaderbundle
