#include "client/base/startupoptions.h"

#include <cstring>
#include <string>
#include <vector>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/supervisor/frametargets.h"
#include "platform/crt.h"
#include "platform/secret.h"

namespace {

constexpr const char* kConfig = "config.ini";
constexpr const char* kSection = "Kessaran";

// A leading decimal integer of the value, 0 when there is none (also when
// the option was the last argument and has no value).
int32_t Decimal(const char* value) { return value ? plat::AtoI32(value) : 0; }

// A fixed step is what one frame adds to the clock. Below frozen the clock
// would run backwards; a frame of more than ten seconds is no step of a
// simulation, and a huge one would carry the clock past its signed edge in
// a frame or two.
constexpr int64_t kMaxFixedTimestepMs = 10000;

int64_t SaneTimestep(int64_t step) {
  const int64_t sane = step < -1 ? -1 : step > kMaxFixedTimestepMs ? kMaxFixedTimestepMs : step;
  if (sane != step) {
    LogPrintf(g_game_log, "The fixed time step of %lld ms is taken as %lld ms\n", static_cast<long long>(step),
              static_cast<long long>(sane));
  }
  return sane;
}

int ReadConfigInt(const char* key, int defaultValue) {
  return TheIniFuncs()->GetInt(kSection, key, defaultValue, kConfig);
}

// The program's own copy of the password option. The command line's copy is
// overwritten once the options are read, so that no other user of the
// machine finds the password in the process list (/proc/<pid>/cmdline, ps);
// the kept copy lives in pages left out of core dumps. A replaced copy is
// wiped first.
using PasswordCopy = plat::SecretText;

PasswordCopy& KeptPassword() {
  static PasswordCopy copy;
  return copy;
}

}  // namespace

int ParseStartupOptions(int argc, char** argv) {
  ResetStartupGlobals();
  g_fixed_timestep = 0;
  g_log_verbosity = 0;

  bool cacheOption = false;
  // The arguments taken as a password, overwritten once every option is
  // read (a value is examined as an argument of its own first).
  std::vector<char*> passwords;
  for (int i = 0; argv && i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg || arg[0] != '-') continue;
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(arg, "-doVR") == 0 || std::strcmp(arg, "-noVR") == 0) continue;
    if (std::strcmp(arg, "-oe") == 0) {
      g_num_physics_threads = Decimal(next);
      ++i;
      continue;
    }
    if (std::strcmp(arg, "-maxshaderlights") == 0) {
      g_max_shader_lights = Decimal(next);
      ++i;
      continue;
    }
    // A one-letter option is known by its second character alone.
    switch (arg[1]) {
      case 'c':
        g_cache_resources = 1;
        cacheOption = true;
        break;
      case 'd':
        g_demo_name = next;
        ++i;
        break;
      case 'o':
        g_show_collision_models = 1;
        break;
      case 'p':
        // The value is examined again as an argument of its own.
        g_password_option = next;
        if (next) passwords.push_back(argv[i + 1]);
        break;
      case 's':
        g_signup_option = next;
        ++i;
        break;
      case 't':
        g_fixed_timestep = Decimal(next);
        ++i;
        break;
      case 'u':
        g_username_option = next;
        break;
      case 'v':
        g_log_verbosity = Decimal(next);
        ++i;
        break;
      default:
        break;
    }
  }

  if (g_password_option) g_password_option = KeptPassword().Keep(g_password_option);
  for (char* value : passwords) std::memset(value, 0, std::strlen(value));
  if (!passwords.empty()) plat::WipeSpentCopies();

  g_unload_textures = ReadConfigInt("unloadtextures", g_unload_textures);
  g_tiled_benchmark_grid_size = BoundedTileGridSize(ReadConfigInt("tiledbenchmarkgridsize", 4), kConfig);
  g_do_mp = 1;
  g_do_mp = ReadConfigInt("multithreaded", g_do_mp) != 0;
  g_num_physics_threads = ReadConfigInt("oethreads", g_num_physics_threads);
  g_fixed_timestep = SaneTimestep(ReadConfigInt("fixed_timestep", static_cast<int>(g_fixed_timestep)));
  if (!cacheOption) g_cache_resources = ReadConfigInt("cache_resources", 0) != 0;
  if (ReadConfigInt("firsttime", 2) == 2) g_demo_name = "tutorial";
  return 0;
}
