// The NAME=value list of IupSetAttributes. The scanner's position lives in
// the call, so a setter that sets attribute lists itself does not disturb
// the list being applied.
#include <cstring>
#include <optional>
#include <string>

#include "iup/elementref.h"
#include "iup/icpi.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/iupluacall.h"
#include "iup/komaps.h"

namespace {

constexpr size_t kAttributeTokenMax = 255;

bool Skipped(unsigned char c) { return (c >= 1 && c <= 32) || c >= 128; }
bool EndsPlainToken(char c) { return std::strchr("=, \t\n\r\f\v", c) != nullptr; }

class ListScanner {
 public:
  explicit ListScanner(const char* text) : m_at(text) {}

  enum class Kind { kEnd, kComma, kEquals, kToken };

  Kind Next(std::string& token) {
    while (Skipped(static_cast<unsigned char>(*m_at))) ++m_at;
    const char c = *m_at;
    if (c == '\0') return Kind::kEnd;
    ++m_at;
    if (c == ',') return Kind::kComma;
    if (c == '=') return Kind::kEquals;
    token.clear();
    if (c == '"') {
      for (; *m_at && *m_at != '"'; ++m_at) Keep(token, *m_at);
      if (*m_at == '"') ++m_at;
    } else {
      Keep(token, c);
      for (; *m_at && !EndsPlainToken(*m_at); ++m_at) Keep(token, *m_at);
    }
    return Kind::kToken;
  }

 private:
  static void Keep(std::string& token, char c) {
    if (token.size() < kAttributeTokenMax) token += c;
  }

  const char* m_at;
};

void Apply(Ihandle* element, const std::optional<std::string>& name, const std::optional<std::string>& value) {
  if (!name || name->empty()) return;
  // Attribute lists come from scripts and layout files, never from the
  // binding.
  if (iupluaIsReservedAttribute(name->c_str())) {
    iupluaRefuseBindingName("IupSetAttributes", name->c_str());
    return;
  }
  if (value) iupTableSet(element->env, name->c_str(), const_cast<char*>(value->c_str()), IUP_STORE_STRING);
  iupCpiSetAttribute(element, name->c_str(), value ? value->c_str() : nullptr);
}

}  // namespace

// A pair without "=" (or without a value after it) forwards a null value and
// leaves the stored one; a pair without a name is dropped. A setter may run
// a script (a VISIBLE that moves the focus) that destroys the element: the
// pairs after it are dropped.
void IupSetAttributes(Ihandle* element, const char* text) {
  if (!element || !text) return;
  // Without the live table (no toolkit running) nothing can be destroyed
  // under the list.
  const bool tracked = s_livehandles != nullptr;
  const ElementRef self(element);
  ListScanner scanner(text);
  std::optional<std::string> name;
  std::optional<std::string> value;
  bool afterEquals = false;
  std::string token;
  for (;;) {
    const ListScanner::Kind kind = scanner.Next(token);
    if (kind == ListScanner::Kind::kEnd || kind == ListScanner::Kind::kComma) {
      Apply(element, name, value);
      if (kind == ListScanner::Kind::kEnd || (tracked && !self)) return;
      name.reset();
      value.reset();
      afterEquals = false;
    } else if (kind == ListScanner::Kind::kEquals) {
      afterEquals = true;
    } else if (afterEquals) {
      value = token;
    } else {
      name = token;
    }
  }
}
