#include "client/base/savedlines.h"

#include <cstring>

#include "client/base/commandfile.h"
#include "platform/cnames.h"

namespace {

// The reader drops carriage returns wherever they are and ends a line at a
// line feed: neither survives inside an argument.
bool HoldsLineEnd(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// A word the splitter gives back whole without quotes: not empty, no blank
// (as the "C" locale has them, whatever a script set) or ';' in it, and no
// quote at its start, where a quote would open a quoted argument.
bool IsPlainWord(const char* text) {
  if (!*text || *text == '"' || *text == '\'') return false;
  for (const char* p = text; *p; ++p) {
    if (*p == ';' || plat::CIsSpace(*p)) return false;
  }
  return true;
}

}  // namespace

const char* AppendQuotedArgument(std::string& line, const char* text) {
  if (!text) text = "";
  if (HoldsLineEnd(text)) return "it holds a line end";
  const bool doubleQuote = std::strchr(text, '"') != nullptr;
  if (doubleQuote && std::strchr(text, '\'')) return "it holds both kinds of quote";
  const char quote = doubleQuote ? '\'' : '"';
  line.push_back(quote);
  line.append(text);
  line.push_back(quote);
  return nullptr;
}

const char* AppendWordArgument(std::string& line, const char* text) {
  if (!text) text = "";
  if (HoldsLineEnd(text)) return "it holds a line end";
  if (!IsPlainWord(text)) return AppendQuotedArgument(line, text);
  line.append(text);
  return nullptr;
}

const char* CheckSavedLineLength(const std::string& line) {
  static const std::string tooLong = "its line would pass " + std::to_string(kCommandFileLine) + " characters";
  return line.size() > static_cast<size_t>(kCommandFileLine) ? tooLong.c_str() : nullptr;
}
