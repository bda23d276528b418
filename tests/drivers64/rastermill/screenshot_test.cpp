// The "dump" console command on the real driver: the frame it cleared is
// read back from the PNG file the command writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/base/consolecommands.h"
#include "gk/gimage.h"
#include "gk/messagetable.h"
#include "gk/supervisor/supervisor.h"
#include "platform/files.h"
#include "tests/client/clienttest.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

class ScreenshotTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    m_supervisor.SetGraphicsDriver(m_d);
    g_supervisor = &m_supervisor;
  }
  void TearDown() override {
    g_supervisor = nullptr;
    InstallMessageTable(nullptr, 0);
    MaterialTest::TearDown();
  }
  void Dump(std::vector<std::string> words) {
    CommandArgs args;
    for (std::string& word : words) args.push_back(word.data());
    DumpCommand(args, 0);
  }

  Supervisor m_supervisor;
  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in{m_dir.path()};
};

// Links planted at the shots' names are never written through: a numbered
// shot passes a link (even a dangling one) by for the next free number, a
// named one is refused, and each refusal is said.
TEST_F(ScreenshotTest, ALinkAtAShotsNameIsNeverWrittenThrough) {
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  const std::string victim = m_dir.write("victim/precious", "PRECIOUS");
  const std::string unborn = m_dir.file("victim/unborn.png");
  ASSERT_EQ(symlink(unborn.c_str(), m_dir.file("dump0000.png").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), m_dir.file("dump0001.png").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), m_dir.file("named.png").c_str()), 0);
  clienttest::CapturedLog log;
  testing::internal::CaptureStdout();
  Dump({});
  Dump({"named.png"});
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"screen dumped to dump0002.png.", "Error: Unable to save screenshot."}));
  for (const char* name : {"dump0000.png", "dump0001.png", "named.png"})
    EXPECT_NE(said.find(std::string(name) + " is not written: its name is a symbolic link"), std::string::npos) << said;
  EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
  EXPECT_FALSE(std::filesystem::exists(unborn));
  GImage back;
  EXPECT_EQ(back.loadfile(m_dir.file("dump0002.png").c_str()), 0);
}

TEST_F(ScreenshotTest, DumpWritesTheClearedFrame) {
  m_d->SetClearColor(1, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  m_dir.write("dump0000.png", "x");
  clienttest::CapturedLog log;
  Dump({});
  Dump({"named.png"});
  EXPECT_EQ(log.lines, (std::vector<std::string>{"screen dumped to dump0001.png.", "screen dumped to named.png."}));

  for (const char* name : {"dump0001.png", "named.png"}) {
    SCOPED_TRACE(name);
    GImage back;
    ASSERT_EQ(back.loadfile(m_dir.file(name).c_str()), 0);
    ASSERT_EQ(back.width, m_d->m_width);
    ASSERT_EQ(back.height, m_d->m_height);
    const auto* texels = static_cast<const uint8_t*>(back.ptr);
    const size_t count = static_cast<size_t>(back.width) * back.height;
    for (const size_t i : {size_t{0}, count / 2, count - 1}) {
      // Blue, green, red: the red the frame was cleared to.
      EXPECT_EQ((std::vector<int>{texels[4 * i], texels[4 * i + 1], texels[4 * i + 2]}), (std::vector<int>{0, 0, 255}))
          << i;
    }
  }
  // The frame was unlocked again: the next lock succeeds.
  int32_t pitch = 0;
  EXPECT_NE(m_d->LockFrame(&pitch), nullptr);
  m_d->UnlockFrame();
}

// A screen turned upright: the shot is the picture as the screen shows it,
// 1080 x 1920, though the driver reports 1920 x 1080.
TEST_F(ScreenshotTest, AnUprightScreenIsDumpedAsItStands) {
  DestroyDriver();
  SetOutputModes({{1080, 1920}});
  m_d = MakeDriverWithMode(0);
  ASSERT_NE(m_d->Device(), nullptr);
  m_supervisor.SetGraphicsDriver(m_d);
  m_d->SetClearColor(0, 1, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  clienttest::CapturedLog log;
  Dump({"upright.png"});
  EXPECT_EQ(log.lines, (std::vector<std::string>{"screen dumped to upright.png."}));
  GImage back;
  ASSERT_EQ(back.loadfile(m_dir.file("upright.png").c_str()), 0);
  EXPECT_EQ(back.width, 1080);
  EXPECT_EQ(back.height, 1920);
  const auto* texels = static_cast<const uint8_t*>(back.ptr);
  const size_t count = static_cast<size_t>(back.width) * back.height;
  for (const size_t i : {size_t{0}, count / 2, count - 1}) {
    EXPECT_EQ((std::vector<int>{texels[4 * i], texels[4 * i + 1], texels[4 * i + 2]}), (std::vector<int>{0, 255, 0}))
        << i;
  }
  // The reported size is the landscape one again after the shot.
  EXPECT_EQ(m_d->m_width, 1920);
  EXPECT_EQ(m_d->m_height, 1080);
}

}  // namespace
}  // namespace rmtest
