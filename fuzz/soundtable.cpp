// The sound table: any table text loads without a crash or a leak, every
// definition it keeps has a valid name (or the unknown one) and a file that
// is a whole word or none, and the preloaded sounds decode their files.
#include "gk/sound/soundtable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/sound/samplecache.h"
#include "gk/sound/sounddefinition.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name) {
  kesfuzz::Fault("soundtable: %s: \"%s\"", what, name.c_str());
}

bool IsWord(const char* text) {
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 128 && (std::isspace(c) || (std::ispunct(c) && !std::strchr("_-./", c)))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a sound file "a.wav" (a piece behind its 16-bit length), then the
// table text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::string_view sound = in.Piece();
  kesfuzz::MemoryFile wave("a.wav", sound);
  kesfuzz::MemoryFile table(kSoundTableFile, in.Rest());
  CreateSoundTable();
  LoadSoundTable();
  for (const auto& [name, definition] : TheSoundTable()->Definitions()) {
    if (name != definition->Name()) Fail("a definition filed under another name", name);
    if (name != kUnknownSoundName && !IsWord(name.c_str())) Fail("an invalid name kept", name);
    if (definition->File() && !IsWord(definition->File())) Fail("an invalid file kept", name);
    if (definition->m_source && !definition->File()) Fail("a prototype without a file", name);
  }
  FreeSoundTable();
  FreeSampleCache();
  return 0;
}
