// Stand-in until the game thread and the session run are built: the window
// opens through the supervisor (or the run ends the way a missing window
// ends it), and the session itself does nothing yet.
#include "client/gamethread.h"

#include <cstdio>

#include "client/engineobjects.h"
#include "gk/cputopology.h"
#include "gk/gamelog.h"
#include "gk/supervisor/supervisor.h"
#include "gk/wincore.h"
#include "platform/threads.h"

int OpenGameWindow() {
  if (!g_supervisor || !g_supervisor->SetInitialMode()) {
    std::fprintf(stderr, "Fatal Error: Couldn't open window.\n");
    std::printf("Fatal Error: Couldn't open window.\n");
    std::fflush(stdout);
    ShutdownGame();
    delete g_game_log;
    g_game_log = nullptr;
    return -1;
  }
  return 0;
}

int RunGame() {
  ShutdownGame();
  return 0;
}

int StartGameThread() {
  const int opened = OpenGameWindow();
  if (opened != 0) return opened;
  const int core = NextCpuCore();
  plat::Thread game;
  game.Start(
      [core] {
        SetThreadName("Game Thread");
        RaiseAndPinCurrentThread(core);
        return static_cast<uint32_t>(RunGame());
      },
      "Game Thread");
  game.Join();
  return 0;
}
