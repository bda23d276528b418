#include "gk/inifile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/vfs.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace {

constexpr int kReadLine = 767;      // characters of one line read
constexpr size_t kWriteLine = 766;  // characters of one line written
constexpr size_t kSectionName = 250;

std::string_view Trim(std::string_view line) {
  size_t begin = 0;
  while (begin < line.size() && line[begin] == ' ') ++begin;
  size_t end = line.size();
  while (end > begin && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
  return line.substr(begin, end - begin);
}

bool IsHeader(std::string_view line) { return !line.empty() && line.front() == '[' && line.back() == ']'; }

std::string HeaderText(const char* section) {
  std::string header = "[";
  header.append(section, ::strnlen(section, kSectionName));
  header += ']';
  return header;
}

struct KeyLine {
  bool empty = false;  // nothing but '=' characters
  std::string_view key;
  std::string_view rest;  // everything after the first '='
};

KeyLine SplitKeyLine(std::string_view line) {
  KeyLine out;
  size_t start = line.find_first_not_of('=');
  if (start == std::string_view::npos) {
    out.empty = true;
    return out;
  }
  line.remove_prefix(start);
  size_t eq = line.find('=');
  out.key = line.substr(0, eq);
  while (!out.key.empty() && out.key.back() == ' ') out.key.remove_suffix(1);
  if (eq != std::string_view::npos) out.rest = line.substr(eq + 1);
  return out;
}

std::string KeyValueLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line.append(value);
  if (line.size() > kWriteLine) line.resize(kWriteLine);
  return line;
}

struct CloseVfs {
  void operator()(VfsFile* f) const { VfsClose(f); }
};

// The value of key in section, or nothing when the default applies.
bool LookUp(const char* section, const char* key, const char* file, std::string* value) {
  std::unique_ptr<VfsFile, CloseVfs> f(VfsOpen(file, "rb", nullptr));
  if (!f) return false;
  const std::string header = HeaderText(section);
  char buffer[kReadLine + 1];
  bool inSection = false;
  while (VfsGets(buffer, kReadLine, f.get())) {
    std::string_view line = Trim(std::string_view(buffer, std::strlen(buffer)));
    if (!inSection) {
      inSection = line == header;
      continue;
    }
    if (IsHeader(line)) return false;
    if (line.empty()) continue;
    KeyLine kl = SplitKeyLine(line);
    if (kl.empty || kl.key != key) continue;
    std::string_view rest = kl.rest;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return false;
    value->assign(rest);
    return true;
  }
  return false;
}

// What a line means to a reader: a header, nothing (empty or only '='), or
// a key with its value.
struct LineMeaning {
  enum Kind { kNothing, kHeader, kKey } kind = kNothing;
  std::string_view text;  // the header, or the key
  std::string_view value;
  bool operator==(const LineMeaning&) const = default;
};

LineMeaning MeaningOf(std::string_view line) {
  line = Trim(line);
  LineMeaning m;
  if (line.empty()) return m;
  if (IsHeader(line)) {
    m.kind = LineMeaning::kHeader;
    m.text = line;
    return m;
  }
  KeyLine kl = SplitKeyLine(line);
  if (kl.empty) return m;
  m.kind = LineMeaning::kKey;
  m.text = kl.key;
  m.value = kl.rest;
  while (!m.value.empty() && m.value.front() == ' ') m.value.remove_prefix(1);
  return m;
}

// The lines of a file cut where a reader's line reads cut them (a carriage
// return dropped anywhere, a line feed or a zero byte ending the line), but
// at 766 characters, the most a written line holds; trimmed, empty lines
// dropped. Every line of at most 766 characters is thus exactly the line a
// reader sees.
std::vector<std::string> ReadLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    line.clear();
    while (pos < text.size() && line.size() < kWriteLine) {
      const char c = text[pos++];
      if (c == '\r') continue;
      if (c == '\n' || c == '\0') break;
      line += c;
    }
    std::string_view trimmed = Trim(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  return lines;
}

// A line of the target section in its written form (blanks before the '='
// dropped, a bare key given its '='), unless that would read differently:
// a line that would turn into a header or name another key is kept as it
// stands.
std::string Normalised(const std::string& line) {
  KeyLine kl = SplitKeyLine(line);
  std::string rewritten = KeyValueLine(kl.key, kl.rest);
  return MeaningOf(rewritten) == MeaningOf(line) ? rewritten : line;
}

// Sets the key in the file's lines; the lines to write back.
std::vector<std::string> Edit(const std::vector<std::string>& lines, const std::string& header, const char* key,
                              const std::string& entry) {
  std::vector<std::string> out;
  out.reserve(lines.size() + 2);
  bool inSection = false, sectionSeen = false, written = false;
  for (const std::string& line : lines) {
    if (IsHeader(line)) {
      if (inSection && !written) {
        out.push_back(entry);
        written = true;
      }
      inSection = line == header;
      sectionSeen = sectionSeen || inSection;
      out.push_back(line);
      continue;
    }
    if (!inSection) {
      out.push_back(line);
      continue;
    }
    KeyLine kl = SplitKeyLine(line);
    if (!written && !kl.empty && kl.key == key) {
      out.push_back(entry);
      written = true;
    } else {
      out.push_back(Normalised(line));
    }
  }
  if (!written) {
    if (!sectionSeen) out.push_back(header);
    out.push_back(entry);
  }
  return out;
}

// Why a write would not read back as written, or null. A line break would
// start lines of its own (a forged section, say); a key that the reader
// would cut differently, an entry that reads as a header or one too long
// to be written whole would lose the value.
const char* RefusalReason(const char* section, const char* key, const char* value, const std::string& entry) {
  for (const char* text : {section, key, value}) {
    if (std::strpbrk(text, "\r\n")) return "a line break in the section, key or value";
  }
  if (entry.size() > kWriteLine) return "a line longer than 766 characters";
  LineMeaning m = MeaningOf(entry);
  if (m.kind != LineMeaning::kKey || m.text != key) return "a key that would not read back as itself";
  return nullptr;
}

bool WriteLines(FILE* f, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i && IsHeader(lines[i]) && std::fputc('\n', f) == EOF) return false;
    if (std::fwrite(lines[i].data(), 1, lines[i].size(), f) != lines[i].size()) return false;
    if (std::fputc('\n', f) == EOF) return false;
  }
  return true;
}

bool Rewrite(const char* section, const char* key, const char* value, const char* file) {
  const std::string header = HeaderText(section);
  std::string entry(key);
  entry += '=';
  entry += value;
  if (const char* reason = RefusalReason(section, key, value, entry)) {
    LogPrintf(g_game_log, "Cannot write to %s: %s; it was not changed.\n", file, reason);
    return false;
  }
  std::vector<std::string> out;
  if (!plat::ResolvePath(file)) {
    out = {header, entry};
  } else {
    std::optional<std::string> text = plat::ReadWholeFile(file);
    if (!text) {
      LogPrintf(g_game_log, "Cannot read %s; it was not changed.\n", file);
      return false;
    }
    out = Edit(ReadLines(*text), header, key, entry);
  }
  if (!plat::ReplaceFile(file, [&](FILE* f) { return WriteLines(f, out); })) {
    LogPrintf(g_game_log, "Cannot write %s; it was not changed.\n", file);
    return false;
  }
  return true;
}

}  // namespace

int GKIniFuncs::GetString(const char* section, const char* key, const char* defaultValue, char* destination,
                          unsigned size, const char* file) {
  if (!section || !key || !defaultValue || !destination || !size || !file) return 0;
  std::string value;
  bool found = false;
  try {
    found = LookUp(section, key, file, &value);
  } catch (...) {
    found = false;  // an unreadable file reads as defaults
  }
  std::string_view source = found ? std::string_view(value) : std::string_view(defaultValue);
  size_t n = source.size() < size - 1 ? source.size() : size - 1;
  std::memcpy(destination, source.data(), n);
  destination[n] = '\0';
  return static_cast<int>(n);
}

int GKIniFuncs::GetInt(const char* section, const char* key, int defaultValue, const char* file) {
  char fallback[16];
  std::snprintf(fallback, sizeof fallback, "%d", defaultValue);
  char text[32];
  if (!GetString(section, key, fallback, text, sizeof text, file)) return plat::AtoI32(fallback);
  return plat::AtoI32(text);
}

int GKIniFuncs::WriteString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !key || !value || !file) return 0;
  try {
    return Rewrite(section, key, value, file) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    GKAssertReport(__FILE__, __LINE__, "inidata");
  } catch (...) {
  }
  return 0;
}

int GKIniFuncs::WriteInt(const char* section, const char* key, int value, const char* file) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteString(section, key, text, file);
}

GKIniFuncs* TheIniFuncs() {
  static GKIniFuncs funcs;
  return &funcs;
}
