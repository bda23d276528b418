#include "lua/clientversion.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gk/hashbytes.h"
#include "platform/files.h"

namespace {

constexpr const char* kVersionFileName = "kessaran.lfv";
constexpr const char* kUnknownVersion = "???";
constexpr uint32_t kKeySeed = 0xacce55ed;

uint32_t Hash(const char* text, uint32_t seed) { return HashBytes(text, std::strlen(text), seed); }

std::string& CachedVersion() {
  static std::string version;
  return version;
}

}  // namespace

std::string ReadClientVersionFile(const char* path) {
  std::string answer;
  // Regular files only: a pipe planted at the name would hold the game
  // thread in the open for good.
  FILE* f = plat::OpenRegularFile(path ? path : "");
  if (f) {
    const uint32_t platform = Hash("win32", kKeySeed);
    // Each hash seeds the next, so a key stands for a path of names: pvr is win32, then common,
    // then pvr.
    const uint32_t common = Hash("common", platform);
    const uint32_t pvr = Hash("pvr", common);
    const uint32_t etc = Hash("parts", Hash("etc1", platform));
    const uint32_t astc = Hash("parts", Hash("astc", platform));
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      if (line[0] == 'v') {
        // Written on Windows, read there in text mode: CR LF ends a line too.
        line[std::strcspn(line, "\r\n")] = '\0';
        answer = line;
        break;
      }
      unsigned int key = 0;
      char word[128];
      if (std::sscanf(line, "%08x %127s", &key, word) < 2) break;
      // Key 0 marks a fallback: reading goes on, and a later line with one of the four keys
      // replaces it. After "00000000 1.0", a matching line with 2.0 makes the answer 2.0.
      if (key == 0) {
        answer = word;
        continue;
      }
      if (key == common || key == pvr || key == etc || key == astc) {
        answer = word;
        break;
      }
    }
    std::fclose(f);
  }
  return answer.empty() ? kUnknownVersion : answer;
}

int LuaGetClientBuildNumber(lua_State* L) {
  lua_pushliteral(L, "1");
  return 1;
}

int LuaGetClientVersion(lua_State* L) {
  std::string& version = CachedVersion();
  if (version.empty()) {
    const std::string directory = StartDirectory[0] ? std::string(StartDirectory, strnlen(StartDirectory, 260)) : ".";
    version = ReadClientVersionFile((directory + "/" + kVersionFileName).c_str());
  }
  lua_pushlstring(L, version.data(), version.size());
  return 1;
}

void ForgetClientVersion() { CachedVersion().clear(); }
