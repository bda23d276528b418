// The files the client writes in its folder, with links planted at their
// names by anyone who may write the folder: the run's log is made afresh,
// and every other writer refuses the name with one line; no link's target is
// written, no dangling link's target is created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <lua.hpp>
#include <string>

#include "client/input/ginput.h"
#include "client/session/demorecording.h"
#include "client/standardoutput.h"
#include "gk/gamelog.h"
#include "gk/gimage.h"
#include "gk/wsastartup.h"
#include "platform/files.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(StandardOutputFile, TheRunsLogIsMadeAfreshAndNeverWrittenThroughALink) {
  const struct {
    const char* what;
    bool link;
  } cases[] = {{"an older log", false}, {"a planted link", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kestest::TempDir dir;
    kestest::ScopedChdir cd(dir.path());
    const std::string victim = dir.write("victim/precious", "PRECIOUS");
    if (c.link) {
      ASSERT_EQ(symlink(victim.c_str(), "errors.log"), 0);
    } else {
      dir.write("errors.log", "the last run's log\n");
    }
    {
      StandardOutput output(false);
      ASSERT_TRUE(output.ToFile());
      std::printf("this run\n");
    }
    EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
    EXPECT_TRUE(IsRegularFile("errors.log"));
    EXPECT_EQ(plat::ReadWholeFile("errors.log").value_or(""), "this run\n");
  }
}

// Whatever writes without end, the run's log stops at its ceiling: the
// whole lines that fit, then one line that says so, then nothing; the log's
// own lines, the program's prints, a script's io.write and the C++ standard
// output alike (here made before the ceiling, as a library of the program's
// may make it).
TEST(StandardOutputFile, TheRunsLogStopsAtItsCeilingWithALineThatSaysSo) {
  constexpr uint64_t kCeiling = 8192;
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  {
    StandardOutput output(false, kCeiling);
    ASSERT_TRUE(output.ToFile());
    GameLog log;
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    for (int i = 0; i < 300; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "line %04d of a writer that never stops\n", i);
      switch (i % 4) {
        case 0:
          LogPrintf(&log, "%s", line);
          break;
        case 1:
          std::printf("%s", line);
          break;
        case 2:
          std::cout << line << std::flush;
          break;
        default:
          lua_getglobal(L, "io");
          lua_getfield(L, -1, "write");
          lua_pushstring(L, line);
          ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
          lua_pop(L, 1);
          break;
      }
    }
    lua_close(L);
  }
  const std::string text = plat::ReadWholeFile("errors.log").value_or("");
  EXPECT_LE(text.size(), kCeiling);
  EXPECT_GT(text.size(), kCeiling - 256);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const size_t last = text.rfind('\n', text.size() - 2);
  ASSERT_NE(last, std::string::npos);
  const std::string lastLine = text.substr(last + 1);
  EXPECT_NE(lastLine.find("] log: this run's log reached its limit of 8192 bytes"), std::string::npos) << lastLine;
  // Before it, whole lines as they were written, in order.
  size_t at = 0;
  for (int i = 0; at < last + 1; ++i) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    char expected[96];
    std::snprintf(expected, sizeof expected, "line %04d of a writer that never stops", i);
    EXPECT_NE(text.substr(at, end - at).find(expected), std::string::npos) << i;
    at = end + 1;
  }
}

TEST(WrittenFiles, EveryWriterRefusesALinkAtItsName) {
  const unsigned char pixel[4] = {1, 2, 3, 255};
  const struct {
    const char* name;
    std::function<void()> write;
  } writers[] = {
      {"winsock.log", [] { LogWinsockError(10054, 1, "test"); }},
      {"dinput.log", [] { LogJoystickError(0x80004005u, 1); }},
      {"shot.png", [&] { GImage::SavePNG("shot.png", 1, 1, 4, pixel, 0); }},
      {"demo.rec.part",
       [] {
         if (StartRecording("demo.rec")) StopRecording();
       }},
  };
  for (const auto& w : writers) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (dangling ? ", dangling link" : ", link"));
      kestest::TempDir dir;
      kestest::ScopedChdir cd(dir.path());
      const std::string victim = dir.write("victim/precious", "PRECIOUS");
      const std::string unborn = dir.file("victim/unborn");
      ASSERT_EQ(symlink(dangling ? unborn.c_str() : victim.c_str(), w.name), 0);
      testing::internal::CaptureStdout();
      w.write();
      const std::string said = testing::internal::GetCapturedStdout();
      EXPECT_EQ(plat::ReadWholeFile(victim).value_or(""), "PRECIOUS");
      EXPECT_FALSE(plat::FileExists(unborn));
      const std::string line = std::string(w.name) + " is not written: its name is a symbolic link\n";
      const size_t at = said.find(line);
      EXPECT_NE(at, std::string::npos) << said;
      EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said;
    }
  }
}

// Standard output into a pipe while it lives: the disk a test fills up
// would cut a capture file, never a pipe. What was written, when it ends.
class PipedStdout {
 public:
  PipedStdout() {
    std::fflush(stdout);
    m_saved = dup(STDOUT_FILENO);
    m_ok = pipe(m_pipe) == 0 && dup2(m_pipe[1], STDOUT_FILENO) >= 0;
  }
  ~PipedStdout() { Take(); }
  std::string Take() {
    if (m_saved < 0) return m_text;
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
    m_saved = -1;
    if (!m_ok) return m_text;
    close(m_pipe[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(m_pipe[0], buffer, sizeof buffer)) > 0) m_text.append(buffer, static_cast<size_t>(n));
    close(m_pipe[0]);
    return m_text;
  }

 private:
  int m_saved = -1;
  int m_pipe[2] = {-1, -1};
  bool m_ok = false;
  std::string m_text;
};

// The logs the client appends to beside its own, on a disk that takes no
// more: the log keeps what it held, and the line that could not be written
// is said once in the run's log.
TEST(WrittenFiles, AnAppendedLogThatCannotBeWrittenIsSaid) {
  const struct {
    const char* name;
    std::function<void()> write;
  } writers[] = {
      {"winsock.log", [] { LogWinsockError(10054, 1, "test"); }},
      {"dinput.log", [] { LogJoystickError(0x80004005u, 1); }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    kestest::TempDir dir;
    kestest::ScopedChdir cd(dir.path());
    dir.write(w.name, "earlier\n");
    PipedStdout out;
    {
      kestest::FileSizeLimit limit(4);
      w.write();
    }
    const std::string said = out.Take();
    const std::string line = std::string(w.name) + ": a line was not written (File too large)\n";
    const size_t at = said.find(line);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said;
    EXPECT_EQ(plat::ReadWholeFile(w.name).value_or(""), "earlier\n");
  }
}

}  // namespace
