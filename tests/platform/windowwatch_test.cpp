// Watching a window's messages before its procedure sees them.
#include "platform/windowwatch.h"

#include <algorithm>
#include <vector>

#include "tests/platform/windowfixture.h"

namespace {

using wintest::WindowFixture;

// The two lists run in parallel: entry i of the second belongs to message i of the first.
struct Watched {
  std::vector<uint32_t> messages;
  std::vector<size_t> seenByProcedureBefore;
};

void Watch(void* user, plat::WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  auto* w = static_cast<Watched*>(user);
  w->messages.push_back(message);
  // Counts how often the procedure has already recorded this message; 0 means the watcher came
  // first.
  w->seenByProcedureBefore.push_back(wintest::Recorder::Of(message).size());
}

TEST_F(WindowFixture, WatchersSeeSentPostedAndLayerMessagesFirst) {
  const plat::WindowHandle window = Create();
  Watched watched;
  ASSERT_TRUE(plat::WatchWindowMessages(window, &Watch, &watched));
  EXPECT_FALSE(plat::WatchWindowMessages(window, &Watch, &watched));  // once per user
  wintest::Recorder::Clear();
  plat::SendWindowMessage(window, plat::WM_SYSKEYDOWN, 0x0D, 0);
  plat::PostWindowMessage(window, plat::WM_KEYDOWN, 'A', 0);
  // Runs without translation, so the key press adds no character message.
  Pump(false);
  // This WM_SIZE is neither sent nor posted by the test but comes from the window layer itself.
  plat::SetWindowBounds(window, 0, 0, 300, 200, plat::kBoundsNoMove);
  ASSERT_GE(watched.messages.size(), 3u);
  EXPECT_EQ(watched.messages[0], plat::WM_SYSKEYDOWN);
  EXPECT_EQ(watched.messages[1], plat::WM_KEYDOWN);
  EXPECT_NE(std::find(watched.messages.begin(), watched.messages.end(), plat::WM_SIZE), watched.messages.end());
  for (size_t seen : watched.seenByProcedureBefore) EXPECT_EQ(seen, 0u);

  // The user pointer identifies the watch. It must be removed here, as TearDown destroys the
  // window after the local watched is gone.
  EXPECT_TRUE(plat::UnwatchWindowMessages(window, &watched));
  EXPECT_FALSE(plat::UnwatchWindowMessages(window, &watched));
  const size_t before = watched.messages.size();
  plat::SendWindowMessage(window, plat::WM_SYSKEYDOWN, 0x0D, 0);
  EXPECT_EQ(watched.messages.size(), before);
  // A handle that names no window is refused.
  EXPECT_FALSE(plat::WatchWindowMessages(0x7FFFFFFF, &Watch, &watched));
}

}  // namespace
