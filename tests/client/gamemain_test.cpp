/*
 * Runs the game's entry function without a graphics driver and checks how the run ends: its
 * result, what it printed and which globals it left behind. Each run gets a temporary folder as
 * its working directory, so a config.ini written there beforehand decides the threading settings.
 * The last test calls the creation and shutdown functions directly instead.
 */
#include "client/gamemain.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "client/engineobjects.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/namedlog.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/supervisor.h"
#include "tests/support/capturedlog.h"
#include "tests/support/tempdir.h"

namespace {

class GameMainTest : public testing::Test {
 protected:
  // A run changes globals such as g_do_mp, which would otherwise carry over into the next test.
  void TearDown() override { ResetStartupGlobals(); }

  // GameMain from the folder, on a thread of its own (it pins its thread).
  int Run(const std::string& folder) {
    std::string program = "kessaran";
    char* argv[] = {program.data(), nullptr};
    // The working directory belongs to the whole process, so the new thread sees it too.
    kestest::ScopedChdir in(folder);
    testing::internal::CaptureStdout();
    int result = 0;
    std::thread run([&] { result = GameMain(1, argv); });
    run.join();
    // Text still in the stdio buffer would be missing from the capture.
    std::fflush(stdout);
    m_stdout = testing::internal::GetCapturedStdout();
    return result;
  }

  std::string m_stdout;
};

TEST_F(GameMainTest, WithoutADriverTheRunEndsOnTheNoWindowPath) {
  kestest::TempDir dir;
  kestest::CapturedLog before;
  EXPECT_EQ(Run(dir.path()), -1);
  for (const char* line : {"Using multithreaded rendering.\n", "Using 4 physics worker threads. and g_do_mp = 1\n",
                           "using other arch.\n", "Fatal Error: Couldn't open window.\n"}) {
    EXPECT_NE(m_stdout.find(line), std::string::npos) << line << m_stdout;
  }
  // The supervisor, the engine objects and the run's log are gone; the log
  // sink from before the run is current again.
  EXPECT_EQ(g_supervisor, nullptr);
  EXPECT_EQ(g_fxinfo, nullptr);
  EXPECT_EQ(g_game_log, &before);
  auto report = GetNamedLogText("sysinfo.log");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->rfind("Windows ", 0), 0u);
}

TEST_F(GameMainTest, ConfigChoosesTheSingleThreadedRun) {
  kestest::TempDir dir;
  dir.write("config.ini", "[Kessaran]\nmultithreaded=0\noethreads=2\n");
  // Without a config.ini the test above gets 4 workers and g_do_mp 1; here the file turns these
  // into 2 and 0.
  EXPECT_EQ(Run(dir.path()), -1);
  EXPECT_EQ(g_do_mp, 0);
  EXPECT_NE(m_stdout.find("Using singlethreaded rendering.\n"), std::string::npos) << m_stdout;
  EXPECT_NE(m_stdout.find("Using 2 physics worker threads. and g_do_mp = 0\n"), std::string::npos) << m_stdout;
}

TEST(CreateSupervisor, MakesTheEngineObjectsAndTheSupervisor) {
  // Clearing the table first means the text looked up below must come from CreateSupervisor.
  InstallMessageTable(nullptr, 0);
  EXPECT_EQ(CreateSupervisor(), 1);
  EXPECT_NE(g_supervisor, nullptr);
  EXPECT_NE(g_fxinfo, nullptr);
  // The log's numbered messages come from the installed table.
  EXPECT_STREQ(MessageText(4), "Usage: dump [filename]");
  delete g_supervisor;
  g_supervisor = nullptr;
  ShutdownGame();
  EXPECT_EQ(g_fxinfo, nullptr);
  // A second shutdown must cope with objects that are already gone.
  ShutdownGame();
}

}  // namespace
