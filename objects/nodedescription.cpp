/*
 * Reads a node's description by cutting a local copy of the text into tokens in place.
 * ParseNodeDescription takes a leading digit as a bare type; otherwise it loops over key, "=" and
 * value tokens, with one shared cursor moving forward through the buffer. Each token is cut by the
 * delimiter set of its role, so the order of the NextToken calls decides how the text is
 * understood.
 */
#include "objects/nodedescription.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cnumbers.h"
#include "platform/crt.h"

namespace {

constexpr const char* kKeyDelimiters = " ;\n\r\t";
constexpr const char* kEqualsDelimiters = " \n\r\t";
constexpr const char* kValueDelimiters = " ;\n\r\t";
// Blanks are no delimiters here, so a token cut with this set keeps the blanks inside it.
constexpr const char* kPairDelimiters = ";";

// The next token of the text at cursor: any delimiters first are skipped,
// the token runs to the next delimiter (cut there, the cursor after it) or
// the end. Null when only delimiters remain.
char* NextToken(char*& cursor, const char* delimiters) {
  cursor += std::strspn(cursor, delimiters);
  if (*cursor == '\0') return nullptr;
  char* token = cursor;
  cursor += std::strcspn(cursor, delimiters);
  // Writes the terminator into the text, so the buffer must be writable. At the end of the text
  // the cursor stays on the terminator, and the next call returns null.
  if (*cursor != '\0') *cursor++ = '\0';
  return token;
}

float ReadFloat(const char* text) { return plat::CStrToF(text, nullptr); }

// Up to three numbers separated by blanks; missing ones stay 0.
Float3 ReadTriple(const char* text) {
  float v[3] = {0, 0, 0};
  const char* at = text;
  for (float& component : v) {
    char* end = nullptr;
    const float value = plat::CStrToF(at, &end);
    // No number was found at this place, so reading stops: "1 2" gives {1, 2, 0} and "1 x 3" gives
    // {1, 0, 0}.
    if (end == at) break;
    component = value;
    at = end;
  }
  return {v[0], v[1], v[2]};
}

enum class Key { kNone, kType, kIndex, kScale, kVelocity, kAngularVelocity, kName };

Key KeyOf(const char* token) {
  static constexpr struct {
    const char* text;
    Key key;
  } kKeys[] = {{"Type", Key::kType},  {"Index", Key::kIndex},       {"Scale", Key::kScale},
               {"Size", Key::kScale}, {"Velocity", Key::kVelocity}, {"AngularVelocity", Key::kAngularVelocity},
               {"Name", Key::kName}};
  for (const auto& entry : kKeys) {
    // The match is exact and minds case: "type" names no key.
    if (std::strcmp(token, entry.text) == 0) return entry.key;
  }
  return Key::kNone;
}

}  // namespace

NodeDescription ParseNodeDescription(const char* text) {
  NodeDescription out;
  if (!text) return out;
  char buffer[kNodeDescriptionMax + 1];
  const size_t length = strnlen(text, kNodeDescriptionMax);
  // The length is at most kNodeDescriptionMax, and the buffer has one byte more for the
  // terminator.
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';

  // Looks at the very first character alone: "12" is a bare type, but " 12" with a leading blank
  // goes on to the pairs below.
  if (buffer[0] >= '0' && buffer[0] <= '9') {
    out.numeric = true;
    out.type = plat::StrToL32(buffer, nullptr, 10);
    return out;
  }

  char* cursor = buffer;
  // A later pair overwrites an earlier one of the same key: "Scale = 2 ; Size = 3" leaves a scale
  // of 3.
  while (char* keyToken = NextToken(cursor, kKeyDelimiters)) {
    const Key key = KeyOf(keyToken);
    if (key == Key::kNone) {
      // Drops the text from the cursor to the next ";". In "Colour = 3 ; Type = 5" this takes "= 3
      // ", and the loop goes on with Type.
      NextToken(cursor, kPairDelimiters);
      continue;
    }
    const char* equals = NextToken(cursor, kEqualsDelimiters);
    if (!equals) break;
    // The token is used up, and the next one is read as a key: in "Type 5 ; Index = 6" the 5 is
    // dropped and Index is still read.
    if (equals[0] != '=') continue;
    // The three numbers of a vector stand apart by blanks: the value runs
    // to the end of the pair.
    const bool vector = key == Key::kVelocity || key == Key::kAngularVelocity;
    const char* value = NextToken(cursor, vector ? kPairDelimiters : kValueDelimiters);
    if (!value) break;
    switch (key) {
      case Key::kType:
        out.type = plat::StrToL32(value, nullptr, 10);
        break;
      case Key::kIndex: {
        const int32_t index = plat::StrToL32(value, nullptr, 10);
        // An index of -3 becomes 0, so that -1 keeps its meaning of no index given.
        out.index = index < 1 ? 0 : index;
        break;
      }
      case Key::kScale:
        out.scale = ReadFloat(value);
        break;
      case Key::kVelocity:
        out.velocity = ReadTriple(value);
        break;
      case Key::kAngularVelocity:
        out.angularVelocity = ReadTriple(value);
        break;
      case Key::kName: {
        // One byte of the name is kept back for the terminator.
        const size_t n = strnlen(value, sizeof(out.name) - 1);
        std::memcpy(out.name, value, n);
        out.name[n] = '\0';
        break;
      }
      case Key::kNone:
        break;
    }
  }
  return out;
}
