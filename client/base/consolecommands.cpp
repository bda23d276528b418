#include "client/base/consolecommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/base/cvars.h"
#include "client/base/screenshot.h"
#include "gk/gamelog.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/supervisor.h"
#include "include/modelist.h"
#include "platform/files.h"

namespace {

// Numbered messages of these commands.
constexpr uint32_t kDumpUsage = 4;
constexpr uint32_t kDumpDone = 5;
constexpr uint32_t kSetUsage = 6;
constexpr uint32_t kSetNotFound = 7;
constexpr uint32_t kShowNotFound = 8;
constexpr uint32_t kMsgUsage = 12;

// The numbered names stop somewhere: a folder full of them takes no more.
constexpr int kMaxDumpNumber = 100000;

// Takes the numbered name for this shot by creating it: a name that exists
// in any form (a dangling link too) is never written, and no other writer
// can take the name between the look and the write.
bool ClaimName(const char* name) {
  FILE* file = plat::OpenFileToWrite(name, plat::WriteMode::kCreateNew);
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Writes the screenshot and says what came of it; true only for a file that
// exists and is not empty.
bool DumpTo(const char* name) {
  const int written = TakeScreenshot(name);
  FILE* file = written == 1 ? plat::OpenRegularFile(name) : nullptr;
  if (!file) {
    LogPrintf(g_game_log, "%s", "Error: Unable to save screenshot.");
    return false;
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  if (size < 1) {
    LogPrintf(g_game_log, "%s", "Error: Screenshot file is truncated.");
    return false;
  }
  LogMessage(g_game_log, kDumpDone, name);
  return true;
}

}  // namespace

void DumpCommand(const CommandArgs& args, intptr_t) {
  if (args.size() == 1) {
    DumpTo(args[0]);
    return;
  }
  if (!args.empty()) {
    LogMessage(g_game_log, kDumpUsage);
    return;
  }
  char name[32];
  for (int n = 0; n < kMaxDumpNumber; ++n) {
    std::snprintf(name, sizeof(name), "dump%04d.png", n);
    if (ClaimName(name)) {
      // A failed shot leaves no empty file holding the number.
      if (!DumpTo(name)) plat::DeleteFile(name);
      return;
    }
    // Only a name that is taken moves on; a folder that cannot be written
    // takes no file under any number.
    if (errno != EEXIST && errno != ELOOP) break;
  }
  LogPrintf(g_game_log, "%s", "Error: Unable to save screenshot.");
}

void SetCommand(const CommandArgs& args, intptr_t) {
  const bool quiet = CommandQuietMode != 0;
  if (args.size() == 2) {
    // A refused text has said why itself.
    if (SetCVar(g_session_cvars, args[0], args[1]) == 0 && !quiet) LogMessage(g_game_log, kSetNotFound, args[0]);
  } else if (args.size() == 1) {
    char value[kCVarTextSize + 8];
    if (GetCVar(args[0], value, sizeof(value))) {
      if (!quiet) LogPrintf(g_game_log, "%s = %s", args[0], value);
    } else if (!quiet) {
      LogMessage(g_game_log, kShowNotFound, args[0]);
    }
  } else if (!quiet) {
    LogMessage(g_game_log, kSetUsage);
  }
}

void QueryCommand(const CommandArgs& args, intptr_t) {
  if (args.size() == 1) {
    if (std::strcmp(args[0], "snd") == 0) {
      LogPrintf(g_game_log, "%s", "If you hear sound, you have sound.");
    } else if (std::strcmp(args[0], "video") == 0) {
      GKGL* gl = CurrentDriver();
      const ModeList* modes = gl ? gl->GetModeList() : nullptr;
      if (modes && modes->description) LogPrintf(g_game_log, "%s", modes->description);
    } else {
      LogPrintf(g_game_log, "%s", "video or snd");
    }
  } else if (args.size() == 2 && std::strcmp(args[0], "video") == 0) {
    GKGL* gl = CurrentDriver();
    if (const char* answer = gl ? gl->Query(args[1]) : nullptr) LogPrintf(g_game_log, "%s", answer);
  }
}

void MsgCommand(const CommandArgs& args, intptr_t) {
  if (args.size() < 2) LogMessage(g_game_log, kMsgUsage);
}

void TimeCommand(const CommandArgs&, intptr_t) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[64] = "";
  // The 24-character form "Wed Jun 30 21:49:08 1993" and its newline.
  if (gmtime_r(&now, &utc)) std::strftime(text, sizeof(text), "%a %b %e %H:%M:%S %Y\n", &utc);
  LogPrintf(g_game_log, "GMT is: %s", text);
}

void SoundCommand(const CommandArgs&, intptr_t fixed) {
  if (!g_supervisor) return;
  reinterpret_cast<void (*)()>(fixed)();
}
