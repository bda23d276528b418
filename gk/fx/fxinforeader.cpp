/*
 * Turns the tokens of a definitions file into database entries by recursive descent: Run picks a
 * reader from the first word of a block, and that reader consumes tokens through the closing
 * brace. Blocks are built in local objects and registered after that brace, so a block that fails
 * leaves no entry of its own. The readers share one file position and one m_context. On an error
 * the innermost reader sets the context, and each caller above puts its own name in front, so the
 * path grows from the inside out.
 */
#include "gk/fx/fxinforeader.h"

#include <utility>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/scene/wordreader.h"
#include "gk/vfs.h"

namespace {

// The excerpt of an error: at most this many characters of the line.
constexpr int kExcerptLength = 80;
// A comment is skipped up to this many characters.
constexpr int kCommentLength = 255;

bool IsEffectKind(const std::string& word) { return word == "Explosion" || word == "Exhaust" || word == "Effect"; }
bool IsListKind(const std::string& word) { return word == "InfoList" || word == "ObjectList" || word == "TextureList"; }

// Applied after each added name, so a context over the limit loses its end: the quoted line goes
// first and the outer names stay.
std::string Cut(std::string text) {
  if (text.size() > FXInfoReader::kMaxContext) text.resize(FXInfoReader::kMaxContext);
  return text;
}

}  // namespace

FXInfoReader::Token FXInfoReader::Next() {
  char buffer[kMaxWord + 1];
  Token token;
  const int length = GetWordFromFile(m_file, buffer, sizeof buffer, 1, &token.cut);
  token.text.assign(buffer, static_cast<size_t>(length));
  return token;
}

bool FXInfoReader::Run() {
  for (;;) {
    const Token token = Next();
    if (token.End()) return true;
    const std::string& word = token.text;
    bool ok = true;
    if (IsEffectKind(word)) {
      ok = ReadEffect();
    } else if (IsListKind(word)) {
      ok = ReadList();
    } else if (word == "Background") {
      ok = ReadBackground();
    } else if (word == "#") {
      char line[kCommentLength + 1];
      VfsGets(line, kCommentLength, m_file);
    } else if (word == "}") {
      // A stray closing brace between blocks is ignored.
    } else if (std::unique_ptr<FXDefinition> definition = ReadDefinition(word, true)) {
      // Registering at once lets a later block name this definition as its parent.
      m_info.RegisterDefinition(std::move(definition));
    } else {
      ok = false;
    }
    // The word is added even when the reader failed with the same one: an unknown type Bogus gives
    // "Bogus/Bogus", then the quoted line.
    if (!ok) return Wrap(word);
  }
}

bool FXInfoReader::ReadEffect() {
  if (!Next().Is("\"")) return Fail("");
  const Token name = Next();
  if (!name.Name()) return Fail(name.text);
  if (!Next().Is("\"") || !Next().Is("{")) return Fail(name.text);
  auto effect = std::make_unique<FXEffectInfo>(name.text);
  for (;;) {
    const Token token = Next();
    if (token.Is("}")) break;
    if (token.End()) return Fail(name.text);
    // Parts are not registered until the whole effect has been read, so the parent of a part must
    // come from an earlier block, not from a sibling.
    std::unique_ptr<FXDefinition> definition = ReadDefinition(token.text, false);
    if (!definition) return Wrap(name.text);
    effect->Append(std::move(definition));
  }
  // Named parts become definitions of their own; the effect keeps the
  // unnamed ones, whose positions are the emitter indexes.
  std::vector<std::unique_ptr<FXDefinition>> named = effect->TakeNamed();
  // Moving the effect away empties the local pointer, so the named parts have to be taken out
  // before this.
  m_info.RegisterEffect(std::move(effect));
  for (std::unique_ptr<FXDefinition>& definition : named) m_info.RegisterDefinition(std::move(definition));
  return true;
}

bool FXInfoReader::ReadList() {
  if (!Next().Is("\"")) return Fail("");
  const Token name = Next();
  if (!name.Name()) return Fail(name.text);
  if (!Next().Is("\"") || !Next().Is("{")) return Fail(name.text);
  auto list = std::make_unique<FXInfoList>(name.text);
  for (;;) {
    const Token token = Next();
    if (token.Is("}")) break;
    // The end of the input also fails here, because its empty token is not a dash.
    if (!token.Is("-")) return Fail(name.text);
    if (!ReadRow(*list)) return Wrap(name.text);
  }
  m_info.RegisterList(std::move(list));
  return true;
}

// Reads what follows the dash: "a b" ; becomes the row {a, b}, and an empty pair of quotes becomes
// a row without words. At the end of the input the loop stops on the empty token, and the missing
// semicolon then reports the error.
bool FXInfoReader::ReadRow(FXInfoList& list) {
  if (!Next().Is("\"")) return Fail("string");
  std::vector<std::string> words;
  for (;;) {
    Token word = Next();
    if (word.cut) return Fail("string");
    if (word.text.empty() || word.text[0] == '"') break;
    words.push_back(std::move(word.text));
  }
  if (!Next().Is(";")) return Fail("string");
  list.AppendRow(std::move(words));
  return true;
}

bool FXInfoReader::ReadBackground() {
  if (!Next().Is("\"")) return Fail("");
  const Token name = Next();
  if (!name.Name()) return Fail(name.text);
  if (!Next().Is("\"") || !Next().Is("{")) return Fail(name.text);
  auto background = std::make_unique<FXBackgroundInfo>();
  background->m_name = name.text;
  for (;;) {
    const Token token = Next();
    if (token.Is("}")) break;
    if (!token.Name()) return Fail(name.text);
    if (!token.Is("-")) {
      std::string value;
      if (!ReadParameter(token.text, value)) return Wrap(name.text);
      // Appended in file order without a check for repeats, unlike the keys inside a block, where
      // the first value wins.
      background->m_parameters.emplace_back(token.text, std::move(value));
      continue;
    }
    const Token blockName = Next();
    if (!blockName.Name()) return Fail(name.text);
    auto block = std::make_unique<FXBackgroundBlock>();
    block->m_name = blockName.text;
    if (!ReadBlock(*block)) return Wrap(name.text);
    background->m_blocks.push_back(std::move(block));
  }
  m_info.RegisterBackground(std::move(background));
  return true;
}

bool FXInfoReader::ReadBlock(FXBackgroundBlock& block) {
  if (!Next().Is("{")) return Fail(block.m_name);
  for (;;) {
    const Token key = Next();
    if (key.Is("}")) return true;
    if (!key.Name()) return Fail(block.m_name);
    std::string value;
    if (!ReadParameter(key.text, value)) return Wrap(block.m_name);
    if (block.m_parameters.count(key.text))
      WarnDuplicate(block.m_name, key.text, value);
    else
      block.m_parameters.emplace(key.text, std::move(value));
  }
}

// Accepts three openings after the type name: a bare brace, a quoted name and a brace, or a quoted
// name, a colon, a quoted parent and a brace. Failures inside the body go through Wrap or Fail
// with the label, while those in the opening use the type or the name read so far.
std::unique_ptr<FXDefinition> FXInfoReader::ReadDefinition(const std::string& typeName, bool topLevel) {
  const int32_t type = FXTypeFromName(typeName.c_str());
  if (type == kFXTypeUnknown) {
    Fail(typeName);
    return nullptr;
  }
  std::unique_ptr<FXDefinition> definition;
  bool inherits = false;
  const Token opening = Next();
  if (opening.Is("{")) {
    // Only the parts of an effect go without a name.
    if (topLevel) {
      Fail(typeName);
      return nullptr;
    }
    definition = std::make_unique<FXDefinition>(type, nullptr);
  } else if (opening.Is("\"")) {
    const Token name = Next();
    if (!name.Name()) {
      Fail(typeName);
      return nullptr;
    }
    if (!Next().Is("\"")) {
      Fail(name.text);
      return nullptr;
    }
    const Token after = Next();
    if (after.Is(":")) {
      inherits = true;
      if (!Next().Is("\"")) {
        FailBare(typeName);
        return nullptr;
      }
      const Token parentName = Next();
      if (parentName.cut) {
        Fail(name.text);
        return nullptr;
      }
      if (!Next().Is("\"") || !Next().Is("{")) {
        FailBare(typeName);
        return nullptr;
      }
      // The parent must have been defined before.
      const FXDefinition* parent = m_info.FindDefinition(parentName.text.c_str());
      if (!parent) {
        Fail(name.text);
        return nullptr;
      }
      definition = std::make_unique<FXDefinition>(type, name.text.c_str());
      // Copied before the body is read, so that the definition's own keys override the parent's.
      // The type is not inherited. A definition may give its own name as parent: the lookup finds
      // the earlier entry, since the new one is not registered yet.
      for (const auto& [key, value] : parent->Parameters()) definition->SetParameter(key.c_str(), value.c_str());
    } else if (after.Is("{")) {
      definition = std::make_unique<FXDefinition>(type, name.text.c_str());
    } else {
      Fail(name.text);
      return nullptr;
    }
  } else {
    Fail(typeName);
    return nullptr;
  }

  const std::string label = definition->Label(typeName.c_str());
  // With PPS = "1" followed by PPS = "2", a definition without a parent keeps 1 and logs the
  // repeat; one with a parent ends with 2 and logs nothing.
  for (;;) {
    const Token key = Next();
    if (key.Is("}")) return definition;
    if (!key.Name()) {
      Fail(label);
      return nullptr;
    }
    std::string value;
    if (!ReadParameter(key.text, value)) {
      Wrap(label);
      return nullptr;
    }
    // Over a parent a key is set again; without one the first value stays.
    if (!inherits && definition->Has(key.text.c_str()))
      WarnDuplicate(label, key.text, value);
    else
      definition->SetParameter(key.text.c_str(), value.c_str());
  }
}

// For "abc" the buffer receives a blank and the text, length 4, and the value is the 3 characters
// after the blank. The buffer is one larger than for a token to make room for that blank.
bool FXInfoReader::ReadParameter(const std::string& key, std::string& value) {
  if (!Next().Is("=") || !Next().Is("\"")) return Fail(key);
  // Text mode: a blank that is not in the file, then everything up to the
  // next punctuation character; the closing quote alone is an empty value.
  char buffer[kMaxWord + 2];
  bool cut = false;
  const int length = GetWordFromFile(m_file, buffer, sizeof buffer, 0, &cut);
  if (cut || length == 0) return Fail(key);
  // The closing quote has been consumed here, so none is read before the semicolon.
  if (buffer[0] == '"') {
    value.clear();
  } else {
    if (buffer[0] != ' ') return Fail(key);  // punctuation where the value starts
    value.assign(buffer + 1, static_cast<size_t>(length - 1));
    // Text stops at the first punctuation character, so a value containing any other than the
    // closing quote is an error.
    if (!Next().Is("\"")) return Fail(key);
  }
  if (!Next().Is(";")) return Fail(key);
  return true;
}

// Reads on in the file, so it belongs to the innermost error only: it overwrites the context, and
// a second call would quote a later line. The first read discards the rest of the current line,
// and the second supplies the quoted one.
bool FXInfoReader::Fail(const std::string& name) {
  char rest[kExcerptLength + 1];
  char next[kExcerptLength + 1];
  VfsGets(rest, kExcerptLength, m_file);
  // Without a next line the buffer would be uninitialised, so it is made an empty string.
  if (!VfsGets(next, kExcerptLength, m_file)) next[0] = '\0';
  m_context = Cut(name + "\n" + next + "\n");
  return false;
}

bool FXInfoReader::FailBare(const std::string& typeName) {
  m_context = Cut(typeName + "/");
  return false;
}

// A bad PPS value in an effect part starts as "PPS", then gains the part's label, the effect's
// name and the block word in front. The false result lets callers return it directly.
bool FXInfoReader::Wrap(const std::string& name) {
  m_context = Cut(name + "/" + m_context);
  return false;
}

// The value logged is the one being dropped, not the one kept.
void FXInfoReader::WarnDuplicate(const std::string& owner, const std::string& key, const std::string& value) {
  LogPrintf(g_game_log, "Warning in effects.dat\n");
  LogPrintf(g_game_log, "%s/Duplicate parameter '%s' = '%s'\n", owner.c_str(), key.c_str(), value.c_str());
}
