// The text layout format: a scanner over the file's bytes and a recursive
// parser that creates the elements, applies their attribute lists and binds
// their names. The first error ends the load with one message.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gkmalloc.h"
#include "gk/vfs.h"
#include "iup/icheck.h"
#include "iup/icpi.h"
#include "iup/istr.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "platform/cnames.h"

namespace {

enum Token : int {
  kEnd = -1,
  kOpen = 1,
  kClose = 2,
  kAttributes = 3,
  kString = 4,
  kIdentifier = 5,
  kNumber = 6,
  kEquals = 7,
  kComma = 8,
  kTypeWord = 9,
  kStrayBracket = 10,
};

const char* TokenText(int token) {
  switch (token) {
    case kOpen: return "(";
    case kClose: return ")";
    case kAttributes: return "[";
    case kString: return "string";
    case kIdentifier: return "identifier";
    case kNumber: return "number";
    case kEquals: return "=";
    case kComma: return ",";
    case kTypeWord: return "function name";
    case kStrayBracket: return "]";
    case kEnd: return "end of file";
    default: return "";
  }
}

// The longest token text kept; further characters are read and dropped.
constexpr size_t kTokenMax = 40959;
// The symbol detail is cut at this many characters.
constexpr size_t kSymbolDetailMax = 255;
// Images larger than this are refused before anything is allocated.
constexpr int64_t kMaxImageSide = 4096;
// The byte that ends a file early.
constexpr int kEndOfFileByte = 26;

struct TypeWord {
  const char* word;
  const char* type;
};
constexpr TypeWord kTypeWords[] = {
    {"user", USER_},     {"color", COLOR_},   {"image", IMAGE_},         {"button", BUTTON_},
    {"canvas", CANVAS_}, {"dialog", DIALOG_}, {"fill", FILL_},           {"frame", FRAME_},
    {"hbox", HBOX_},     {"item", ITEM_},     {"hotkeys", KEYACTION_},   {"label", LABEL_},
    {"list", LIST_},     {"menu", MENU_},     {"radio", RADIO_},         {"separator", SEPARATOR_},
    {"submenu", SUBMENU_}, {"text", TEXT_},   {"multiline", MULTILINE_}, {"toggle", TOGGLE_},
    {"vbox", VBOX_},     {"zbox", ZBOX_},
};
// The parser's type of a control class's element.
constexpr char kControlType[] = "control";

// The load's message, kept until the next load.
std::string g_loadMessage;

class Parser {
 public:
  explicit Parser(VfsFile* file) : m_file(file) {}

  // Reads every statement; false after the first error (the detail set).
  bool File() {
    Next();
    while (!m_failed && m_token != kEnd) Statement();
    return !m_failed;
  }
  const std::string& Detail() const { return m_detail; }
  int Line() const { return m_line; }

 private:
  // ---- bytes

  int RawGet() {
    if (m_pushed >= 0) {
      const int c = m_pushed;
      m_pushed = -1;
      return c;
    }
    int c = VfsGetc(m_file);
    if (c == kEndOfFileByte) c = -1;
    if (c == '\n') ++m_line;
    return c;
  }
  void Unget(int c) { m_pushed = c; }

  // A byte outside quotes: a backslash takes the byte after it, and
  // backslash "n" is a newline.
  int Get() {
    int c = RawGet();
    if (c != '\\') return c;
    c = RawGet();
    return c == 'n' ? '\n' : c;
  }

  void Keep(int c) {
    if (m_text.size() < kTokenMax) m_text.push_back(static_cast<char>(c));
  }

  static bool EndsWord(int c) {
    return c == -1 || c == '=' || c == '[' || c == ']' || c == '(' || c == ')' || c == ',' || c == ' ' || c == '\t' ||
           c == '\n' || c == '\r' || c == '\f' || c == '\v';
  }

  // ---- tokens

  void Next() { m_token = Scan(); }

  int Scan() {
    m_text.clear();
    for (;;) {
      int c = Get();
      if (c == -1) return kEnd;
      if (c == ' ' || (c >= 9 && c <= 13)) continue;
      if (c == '#' || c == '%') {
        SkipComment();
        continue;
      }
      switch (c) {
        case '"':
        case '\'':
          ReadString(c);
          return kString;
        case '(': return kOpen;
        case ')': return kClose;
        case ',': return kComma;
        case '=': return kEquals;
        case ']': return kStrayBracket;
        case '[': return ReadAttributes();
        default: break;
      }
      if (c < 33) return c;
      return ReadWord(c);
    }
  }

  void SkipComment() {
    for (;;) {
      const int c = RawGet();
      if (c == -1 || c == '\n' || c == '\r') return;
      if (c == '\\') {
        const int n = RawGet();
        if (n == 'n' || n == -1) return;
        if (n == '\n' || n == '\r') return;
      }
    }
  }

  void ReadString(int quote) {
    for (;;) {
      int c = RawGet();
      if (c == -1 || c == quote) return;
      // A backslash is dropped; the byte after it is read as any other, so
      // it cannot keep a quote inside the string.
      if (c == '\\') {
        c = RawGet();
        if (c == -1 || c == quote) return;
        if (c == 'n') c = '\n';
      }
      Keep(c);
    }
  }

  int ReadAttributes() {
    bool quoted = false;
    for (;;) {
      const int c = RawGet();
      if (c == -1) {
        Fail("missing ']'");
        return kEnd;
      }
      if (c == '"') quoted = !quoted;
      if (c == ']' && !quoted) return kAttributes;
      Keep(c);
    }
  }

  int ReadWord(int c) {
    while (!EndsWord(c)) {
      Keep(c);
      c = Get();
    }
    if (c != -1) Unget(c);
    const std::string lowered = plat::CLowered(m_text);
    for (const TypeWord& w : kTypeWords) {
      if (lowered == w.word) {
        m_type = w.type;
        m_class = nullptr;
        return kTypeWord;
      }
    }
    if (Iclass* iclass = iupLexGetClass(lowered.c_str())) {
      m_type = kControlType;
      m_class = iclass;
      return kTypeWord;
    }
    return kIdentifier;
  }

  // ---- errors

  void Fail(const std::string& detail) {
    if (m_failed) return;
    m_failed = true;
    m_detail = detail;
  }

  bool Expect(int token) {
    if (m_failed) return false;
    if (m_token != token) {
      Fail(std::string("expected ") + TokenText(token) + " but found " + TokenText(m_token));
      return false;
    }
    Next();
    return !m_failed;
  }

  // The current token's text when it is of that kind, then the next token.
  bool Take(int token, std::string* text) {
    if (m_failed) return false;
    if (m_token == token) *text = m_text;
    return Expect(token);
  }

  int Number(int token, bool* ok) {
    std::string text;
    *ok = Take(token, &text);
    int value = 0;
    iupStrLeadingInt(text.c_str(), &value, nullptr);
    return value;
  }

  // ---- grammar

  // Names bound in a chain ("a = b = label(...)") are read in a loop and
  // bound from the innermost out; an element inside an element recurses,
  // and stops where a tree of elements would, before the recursion can take
  // the whole stack.
  Ihandle* Statement() {
    if (m_failed) return nullptr;
    std::vector<std::string> names;
    while (m_token == kIdentifier) {
      std::string name = m_text;
      Next();
      if (m_failed) return nullptr;
      if (m_token != kEquals) return Bind(names, Lookup(name));
      Next();
      names.push_back(std::move(name));
    }
    if (m_token != kTypeWord) {
      Expect(kIdentifier);
      return nullptr;
    }
    if (m_depth >= kIupMaxNesting) {
      Fail("elements nested deeper than " + std::to_string(kIupMaxNesting) + " levels");
      return nullptr;
    }
    const char* type = m_type;
    Iclass* iclass = m_class;
    Next();
    ++m_depth;
    Ihandle* e = Element(type, iclass);
    --m_depth;
    return Bind(names, e);
  }

  // The element already bound to the name.
  Ihandle* Lookup(const std::string& name) {
    Ihandle* e = IupGetHandle(name.c_str());
    if (!e) {
      std::string detail = "symbol '" + name + "' not defined";
      if (detail.size() > kSymbolDetailMax) detail.resize(kSymbolDetailMax);
      Fail(detail);
    }
    return e;
  }

  // The names before "=" take the statement's element, the last one first;
  // none after an error.
  Ihandle* Bind(const std::vector<std::string>& names, Ihandle* e) {
    if (m_failed) return names.empty() ? e : nullptr;
    for (auto name = names.rbegin(); name != names.rend(); ++name) IupSetHandle(name->c_str(), e);
    return e;
  }

  Ihandle* Element(const char* type, Iclass* iclass) {
    std::string attributes;
    bool hasAttributes = false;
    if (m_token == kAttributes) {
      attributes = m_text;
      hasAttributes = true;
      Next();
    }
    if (!Expect(kOpen)) return nullptr;
    Ihandle* e = Arguments(type, iclass);
    if (e && hasAttributes) IupSetAttributes(e, attributes.c_str());
    if (m_failed) return e;
    Expect(kClose);
    return e;
  }

  // A container takes the child only when the child has no parent yet.
  static Ihandle* Adopt(Ihandle* container, Ihandle* child) {
    if (container && child && !child->parent) IupAppend(container, child);
    return container;
  }

  Ihandle* Arguments(const char* type, Iclass* iclass) {
    if (type == COLOR_) {
      bool ok = false;
      const int r = Number(kIdentifier, &ok);
      if (!ok || !Expect(kComma)) return nullptr;
      const int g = Number(kIdentifier, &ok);
      if (!ok || !Expect(kComma)) return nullptr;
      const int b = Number(kIdentifier, &ok);
      if (!ok) return nullptr;
      return IupColor(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
    }
    if (type == IMAGE_) return Image();
    if (type == BUTTON_ || type == TOGGLE_ || type == ITEM_) {
      std::string title, action;
      if (!Take(kString, &title) || !Expect(kComma) || !Take(kIdentifier, &action)) return nullptr;
      if (type == BUTTON_) return IupButton(title.c_str(), action.c_str());
      if (type == TOGGLE_) return IupToggle(title.c_str(), action.c_str());
      return IupItem(title.c_str(), action.c_str());
    }
    if (type == LABEL_) {
      std::string title;
      if (!Take(kString, &title)) return nullptr;
      return IupLabel(title.c_str());
    }
    if (type == CANVAS_ || type == LIST_ || type == TEXT_ || type == MULTILINE_) {
      std::string action;
      if (!Take(kIdentifier, &action)) return nullptr;
      if (type == CANVAS_) return IupCanvas(action.c_str());
      if (type == LIST_) return IupList(action.c_str());
      if (type == TEXT_) return IupText(action.c_str());
      return IupMultiLine(action.c_str());
    }
    if (type == DIALOG_ || type == FRAME_ || type == RADIO_) {
      Ihandle* child = Statement();
      if (m_failed) return nullptr;
      Ihandle* e = type == DIALOG_ ? IupDialog(nullptr) : IupCreate(type, nullptr);
      return Adopt(e, child);
    }
    if (type == SUBMENU_) {
      std::string title;
      if (!Take(kString, &title) || !Expect(kComma)) return nullptr;
      Ihandle* child = Statement();
      if (m_failed) return nullptr;
      return Adopt(IupSubmenu(title.c_str(), nullptr), child);
    }
    if (type == HBOX_ || type == VBOX_ || type == ZBOX_ || type == MENU_) {
      std::vector<Ihandle*> children;
      children.push_back(Statement());
      while (!m_failed && m_token == kComma) {
        Next();
        children.push_back(Statement());
      }
      if (m_failed) return nullptr;
      Ihandle* none[] = {nullptr};
      Ihandle* e = type == HBOX_ ? IupHboxv(none) : type == VBOX_ ? IupVboxv(none)
                   : type == ZBOX_ ? IupZboxv(none) : IupMenuv(none);
      for (Ihandle* child : children) Adopt(e, child);
      return e;
    }
    if (type == FILL_ || type == SEPARATOR_ || type == USER_) return IupCreate(type, nullptr);
    if (type == KEYACTION_) {
      for (;;) {
        std::string key, action;
        if (!Take(kString, &key) || !Expect(kComma) || !Take(kIdentifier, &action)) return nullptr;
        if (m_token != kComma) break;
        Next();
      }
      Ihandle* e = iupCreateElement();
      e->type = KEYACTION_;
      return e;
    }
    if (type == kControlType && iclass) return Control(iclass);
    IUP_CHECK("iparse", 0);
    return nullptr;
  }

  Ihandle* Image() {
    bool ok = false;
    const int width = Number(kIdentifier, &ok);
    if (!ok || !Expect(kComma)) return nullptr;
    const int height = Number(kIdentifier, &ok);
    if (!ok) return nullptr;
    // The file's numbers size the pixel buffer: checked before anything is
    // allocated, and the bytes are gathered as they are read.
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) {
      Fail("image too large");
      return nullptr;
    }
    const int64_t count = int64_t{width} * height;
    std::vector<unsigned char> pixels;
    for (int64_t i = 0; i < count; ++i) {
      if (!Expect(kComma)) return nullptr;
      const int value = Number(kIdentifier, &ok);
      if (!ok) return nullptr;
      pixels.push_back(static_cast<unsigned char>(value));
    }
    return IupImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels.data());
  }

  // One argument of a class's format letter, as a new string or an element.
  bool ClassArgument(char letter, std::vector<void*>* args) {
    if (letter == 'c') {
      Ihandle* e = Statement();
      if (m_failed) return false;
      args->push_back(e);
      return true;
    }
    std::string text;
    if (!Take(letter == 's' ? kString : kIdentifier, &text)) return false;
    args->push_back(gkstrdup(text.c_str()));
    m_strings.push_back(args->back());
    return true;
  }

  Ihandle* Control(Iclass* iclass) {
    // Nested classes share the list; this one's strings start here.
    const size_t mine = m_strings.size();
    std::vector<void*> args;
    const char* format = iclass->format ? iclass->format : "";
    bool first = true;
    bool ok = true;
    for (const char* f = format; *f && ok; ++f) {
      const char letter = *f;
      const bool many = letter >= 'A' && letter <= 'Z';
      const char lower = many ? static_cast<char>(letter - 'A' + 'a') : letter;
      if (lower != 'c' && lower != 'n' && lower != 's') continue;
      if (!first && !(ok = Expect(kComma))) break;
      first = false;
      ok = ClassArgument(lower, &args);
      if (many) {
        while (ok && m_token == kComma) {
          Next();
          ok = !m_failed && ClassArgument(lower, &args);
        }
        break;
      }
    }
    if (!ok || m_failed) {
      FreeStrings(mine);
      return nullptr;
    }
    // The class owns the strings from here on.
    m_strings.resize(mine);
    args.push_back(nullptr);
    return IupCreatev(iclass->name, reinterpret_cast<Ihandle**>(args.data()));
  }

  // The strings made for a class whose argument list failed; the elements
  // among the arguments stay created.
  void FreeStrings(size_t from) {
    for (size_t i = from; i < m_strings.size(); ++i) std::free(m_strings[i]);
    m_strings.resize(from);
  }

  VfsFile* m_file;
  int m_line = 1;
  int m_pushed = -1;
  int m_token = kEnd;
  std::string m_text;
  const char* m_type = nullptr;
  Iclass* m_class = nullptr;
  bool m_failed = false;
  int m_depth = 0;
  std::string m_detail;
  // The strings of the class arguments being read.
  std::vector<void*> m_strings;
};

char* Message(const char* name, int line, const std::string& detail) {
  char head[64];
  std::snprintf(head, sizeof head, "): bad input at line %d - ", line);
  // A zero byte read into a name ends it, as it ends every text handed on.
  g_loadMessage = std::string("led(") + name + head + detail.c_str() + "\n";
  return g_loadMessage.data();
}

}  // namespace

char* IupLoad(const char* filename) {
  const char* name = filename ? filename : "";
  VfsFile* file = filename ? VfsOpen(filename, "rb", nullptr) : nullptr;
  if (!file) return Message(name, 0, std::string("cannot open file ") + name);
  Parser parser(file);
  const bool ok = parser.File();
  VfsClose(file);
  if (ok) return nullptr;
  return Message(name, parser.Line(), parser.Detail());
}
