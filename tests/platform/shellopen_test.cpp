// Opening an address with the desktop's handler: the address reaches
// "xdg-open" as one argument, untouched by any shell, and an installed
// opener takes its place.
#include "platform/shellopen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/tempdir.h"

namespace {

std::string g_seen;

bool Record(const std::string& address) {
  g_seen = address;
  return false;
}

TEST(ShellOpen, AnInstalledOpenerTakesTheAddress) {
  const plat::ShellOpener before = plat::SetShellOpener(Record);
  EXPECT_FALSE(plat::OpenWithShell("https://example.org/"));
  EXPECT_EQ(g_seen, "https://example.org/");
  EXPECT_EQ(plat::SetShellOpener(before), Record);
}

// A stand-in xdg-open, first on PATH, writes its argument count and
// arguments into a FIFO the test reads; nothing it is given is evaluated.
TEST(ShellOpen, TheAddressIsOneArgumentOfXdgOpen) {
  kestest::TempDir dir;
  const std::string fifo = dir.file("seen");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.write("xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + fifo + "'\n");
  ASSERT_EQ(chmod(dir.file("xdg-open").c_str(), 0700), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  // Shell syntax in it stays text.
  const std::string address = "https://example.org/a b;$(id)`id`'\"&c";
  const bool started = plat::OpenWithShell(address);
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_TRUE(started);

  // Read until the writer closes; every wait is bounded.
  std::string seen;
  bool writerSeen = false;
  for (int rounds = 0; rounds < 200; ++rounds) {
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) {
      seen.append(buffer, static_cast<size_t>(n));
      writerSeen = true;
    } else if (n == 0 && writerSeen) {
      break;
    }
  }
  close(reader);
  EXPECT_EQ(seen, "1|" + address);
}

}  // namespace
