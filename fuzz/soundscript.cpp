// The scripts' sound functions (the table gksound) and the SoundEffect
// class, called under a protected call with the arguments a script could
// pass, over a running sound system that is mixed between the calls.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/fakesounddriver.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundtable.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 6;

lua_State* g_L = nullptr;
kesfuzz::SilentSoundDriver* g_driver = nullptr;
int g_trap = LUA_NOREF;
// The functions of gksound, then the SoundEffect constructor and methods,
// as registry references: the methods carry upvalues of their class.
std::vector<int> g_functions;
size_t g_methodsFrom = 0;

void Collect(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) {
    kesfuzz::Fault("soundscript: no table %s", name);
  }
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_iscfunction(L, -1)) {
      g_functions.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// Tables of arguments nest at most this deep; each level takes two stack
// slots, which are checked for before the push.
constexpr int kMaxNesting = 3;

void PushArgument(lua_State* L, kesfuzz::Input& in, int depth = 0) {
  luaL_checkstack(L, 3, "soundscript arguments");
  unsigned kind = in.U8() % 9;
  if (kind == 5 && depth >= kMaxNesting) kind = 8;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  switch (kind) {
    case 4: {
      // A name: the known sounds and music files, or any bytes.
      static const char* const kNames[] = {"tone", "stream", "voice", "music/tone.ogg", "list.txt", "none"};
      const uint8_t pick = in.U8();
      if (pick < 6 * 32) {
        lua_pushstring(L, kNames[pick % 6]);
      } else {
        const std::string_view s = in.Take(in.U8());
        lua_pushlstring(L, s.data(), s.size());
      }
      break;
    }
    case 5: {
      // A GKLoadSound table.
      lua_newtable(L);
      for (const char* field : {"soundname", "filename", "samplerate", "preload", "stream", "channels", "biasdist",
                                "width", "vocal", "loop"}) {
        if (in.U8() & 1) {
          PushArgument(L, in, depth + 1);
          lua_setfield(L, -2, field);
        }
      }
      break;
    }
    case 6:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_trap);
      break;
    case 7:
      // A sound effect, of a known sound or of none.
      lua_getglobal(L, "SoundEffect");
      lua_pushstring(L, in.U8() & 1 ? "tone" : "none");
      lua_call(L, 1, 1);
      break;
    default:
      lua_newtable(L);
      break;
  }
}

std::string Tone() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += std::string{static_cast<char>(i), static_cast<char>(i & 0x7F)};
  const auto le32 = [](uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                                                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; };
  std::string fmt = std::string("fmt ") + le32(16) + std::string{1, 0, 1, 0} + le32(44100) + le32(88200) +
                    std::string{2, 0, 16, 0};
  std::string chunks = fmt + "data" + le32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_driver = &kesfuzz::StartSilentSound();
  static const std::string tone = Tone();
  static kesfuzz::MemoryFile wave("tone.wav", tone);
  static kesfuzz::MemoryFile list("list.txt", "tone.wav\n# c\n\nmusic/tone.ogg\n");
  AddSoundDefinition("tone", "tone.wav", 0.0f, 1, 0, 3000.0f, 0);
  AddSoundDefinition("voice", "tone.wav", 0.0f, 0, 32 | 2, 3000.0f, 0);
  AddSoundDefinition("stream", "tone.ogg", 0.0f, 0, 16, 3000.0f, 0);
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGkSoundLibrary(g_L);
  RegisterSoundEffectClass(g_L);
  Collect(g_L, "gksound");
  g_methodsFrom = g_functions.size();
  Collect(g_L, "SoundEffect");
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the function (one byte, an index into the functions in
// a fixed order; a method gets a sound effect first), the argument count
// (one byte), then the arguments, each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const size_t index = in.U8() % g_functions.size();
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_functions[index]);
    int count = in.U8() % (kMaxArguments + 1);
    if (index >= g_methodsFrom) {
      lua_getglobal(L, "SoundEffect");
      lua_pushstring(L, "tone");
      lua_call(L, 1, 1);
      ++count;
    }
    for (int i = count - (index >= g_methodsFrom ? 1 : 0); i > 0; --i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
    kesfuzz::MixSome(*g_driver, in.U8() * 16);
    UpdateSound();
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  StopMusic();
  return 0;
}
