/*
 * Turns a line-based shader listing into the Section records that the bundle writer takes.
 * ReadBundleSource loads the listing, works out its folder and hands ParseBundleSource a loader
 * bound to that folder, so the parser itself does not touch the disk. The parser keeps one current
 * section: a vertex or pixel line opens it, and the input, buffer, constant and texture lines
 * after it fill it. Semantics, offsets and alignment are not checked here but by CheckSection.
 */
#include "tools/bundlesource.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace shaderbundle {
namespace {

constexpr size_t kMaxSourceFile = 1u << 20;

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The whole word must be a decimal that fits 32 bits: "80" passes, while "80x", "-1" and
// "4294967296" fail.
bool Number(const std::string& word, uint32_t& out) {
  const char* end = word.data() + word.size();
  const auto [p, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && p == end;
}

// Inside the source's folder: relative, without "..".
bool PathAllowed(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::istringstream parts(path);
  // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
  for (std::string part; std::getline(parts, part, '/');)
    if (part == "..") return false;
  return true;
}

bool ReadFile(const std::string& path, std::string& contents, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // At most one byte past the cap is read, enough to know it is too large.
  contents.assign(kMaxSourceFile + 1, '\0');
  in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A file shorter than the buffer ends the read early; gcount then gives its real length.
  contents.resize(static_cast<size_t>(in.gcount()));
  if (contents.size() > kMaxSourceFile) {
    error = path + " is larger than 1 MiB";
    return false;
  }
  return true;
}

}  // namespace

bool ParseBundleSource(std::string_view text, const FileLoader& load, std::vector<Section>& out, std::string& error) {
  out.clear();
  Section* current = nullptr;
  size_t lineNumber = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    ++lineNumber;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& keyword = w[0];
    if (keyword == "vertex" || keyword == "pixel") {
      if (w.size() != 2) return fail(keyword + " takes one GLSL file");
      const Stage stage = keyword == "vertex" ? Stage::kVertex : Stage::kPixel;
      for (const Section& s : out)
        if (s.stage == stage) return fail("a second " + keyword + " shader");
      if (!PathAllowed(w[1])) return fail("the GLSL file must lie inside the source's folder");
      Section section;
      section.stage = stage;
      std::string why;
      if (!load(w[1], section.source, why)) return fail(why);
      out.push_back(std::move(section));
      // The pointer is taken after push_back, which may move the sections already in the vector.
      current = &out.back();
      continue;
    }
    if (!current) return fail("\"" + keyword + "\" before a vertex or pixel line");
    if (keyword == "input") {
      uint32_t index = 0;
      if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !Number(w[2], index)))
        return fail("input takes a semantic and an optional index");
      current->inputs.push_back({w[1], index});
    } else if (keyword == "buffer") {
      if (w.size() != 2 || !Number(w[1], current->bufferBytes)) return fail("buffer takes a byte width");
    } else if (keyword == "constant" || keyword == "texture") {
      uint32_t value = 0;
      if (w.size() != 3 || !Number(w[2], value)) return fail(keyword + " takes a name and a number");
      current->parameters.push_back({w[1], value, keyword == "texture"});
    } else {
      return fail("unknown statement \"" + keyword + "\"");
    }
    // Checked after each statement, so the line that adds the 17th input or the 1025th parameter
    // is the one reported.
    if (current->parameters.size() > kMaxParameters || current->inputs.size() > kMaxInputs)
      return fail("too many parameters or inputs");
  }
  if (out.empty()) {
    error = "the source names no shader";
    return false;
  }
  return true;
}

bool ReadBundleSource(const std::string& path, std::vector<Section>& out, std::string& error) {
  std::string text;
  if (!ReadFile(path, text, error)) return false;
  const size_t slash = path.find_last_of('/');
  // The slash stays with the folder: "shaders/a.txt" gives "shaders/", and a bare "a.txt" gives an
  // empty prefix, so its GLSL files are opened relative to the working directory.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const FileLoader load = [&](const std::string& relative, std::string& contents, std::string& why) {
    return ReadFile(folder + relative, contents, why);
  };
  if (ParseBundleSource(text, load, out, error)) return true;
  error = path + ": " + error;
  return false;
}

}  // namespace shaderbundle
