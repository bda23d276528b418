#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/windowbackend.h"
#include "platform/windowregistry.h"

namespace {

// Without a display nothing of X11 is touched: the headless back end
// serves.
TEST(DefaultBackend, WithoutADisplayTheHeadlessOneServes) {
  const char* before = std::getenv("DISPLAY");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      setenv("DISPLAY", value, 1);
    } else {
      unsetenv("DISPLAY");
    }
    std::shared_ptr<plat::WindowBackend> chosen = plat::detail::MakeDefaultBackend();
    ASSERT_TRUE(chosen);
    EXPECT_STREQ(chosen->Name(), "headless");
  }
  if (saved) setenv("DISPLAY", saved->c_str(), 1);
}

// A display that is named but does not answer gives no windows at all: the
// program then takes its no-window path rather than running unseen.
TEST(DefaultBackend, ADisplayThatDoesNotAnswerRefusesWindows) {
  const char* before = std::getenv("DISPLAY");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  std::shared_ptr<plat::WindowBackend> chosen;
  std::string name;
  // A display number no server of this machine serves (bounded search).
  for (int n = 4093; n < 4093 + 16 && !chosen; ++n) {
    name = ":" + std::to_string(n);
    setenv("DISPLAY", name.c_str(), 1);
    testing::internal::CaptureStderr();
    std::shared_ptr<plat::WindowBackend> candidate = plat::detail::MakeDefaultBackend();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(candidate);
    if (std::string(candidate->Name()) == "headless") chosen = candidate;
  }
  if (saved) {
    setenv("DISPLAY", saved->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  ASSERT_TRUE(chosen) << "every display tried answers";
  plat::WindowCreation creation{};
  const plat::Rect rect{0, 0, 640, 480};
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(chosen->CreateNativeWindow(0x10010 + attempt, creation, rect, rect));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "windows cannot be opened: display \"" + name + "\" does not answer\n");
  }
}

}  // namespace
