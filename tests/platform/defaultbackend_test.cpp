#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace
