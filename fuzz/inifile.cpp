// A settings file as a loose disk file: values read, then one written and
// read back. A write that succeeds must read back as written, and must leave
// any other plain key reading as before.
#include "gk/inifile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr char kFile[] = "fuzz.ini";
// Names and values kept short: longer ones only repeat the same paths.
constexpr size_t kMaxName = 40;

bool Plain(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string Get(const std::string& section, const std::string& key) {
  char value[1024];
  TheIniFuncs()->GetString(section.c_str(), key.c_str(), "<none>", value, sizeof value, kFile);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: four names (section and key to write, section and key to watch)
// and the value, each behind a one-byte length, then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  std::string names[5];
  for (std::string& n : names) n = std::string(in.Take(in.U8() % (kMaxName + 1)));
  const std::string& section = names[0];
  const std::string& key = names[1];
  const std::string& value = names[4];
  std::string_view text = in.Rest();
  if (!kesfuzz::WriteDiskFile(kFile, kesfuzz::Bytes(text), text.size())) return 0;

  TheIniFuncs()->GetInt(section.c_str(), key.c_str(), 7, kFile);
  Get(section, key);
  const std::string watched = Get(names[2], names[3]);
  if (!TheIniFuncs()->WriteString(section.c_str(), key.c_str(), value.c_str(), kFile)) return 0;

  const bool plain = Plain(section) && Plain(key) && Plain(names[2]) && Plain(names[3]);
  if (plain && Plain(value) && Get(section, key) != value) {
    kesfuzz::Fault("inifile: a written value reads back as '%s', not '%s'", Get(section, key).c_str(), value.c_str());
  }
  if (plain && (names[2] != section || names[3] != key) && Get(names[2], names[3]) != watched) {
    kesfuzz::Fault("inifile: writing [%s] %s changed [%s] %s from '%s' to '%s'", section.c_str(), key.c_str(),
                   names[2].c_str(), names[3].c_str(), watched.c_str(), Get(names[2], names[3]).c_str());
  }
  return 0;
}
