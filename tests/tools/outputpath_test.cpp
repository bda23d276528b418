// Where a data tool is told to write decides what becomes of it: a device or
// a pipe named as a tool's output is written into, never replaced by a
// plain file; a name a tool composes below its output folder gives way only
// when it holds nothing or a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/privatedevice.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"
#include "tools/makefont/testfont.h"
#include "tools/makemeshcli.h"
#include "tools/oggwriter.h"
#include "tools/qvacli.h"
#include "tools/sampleimages.h"
#include "tools/shaderbundlecli.h"

namespace {

using ToolMain = int (*)(int, const char* const*, FILE*);

int ToolExitCode(ToolMain run, std::vector<std::string> args) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  FILE* err = std::tmpfile();
  const int code = run(static_cast<int>(argv.size()), argv.data(), err);
  std::fclose(err);
  return code;
}

int QvaExitCode(std::vector<std::string> args) {
  args.insert(args.begin(), "qva");
  return ToolExitCode(
      [](int argc, const char* const* argv, FILE* err) { return qva::RunCommandLine(argc, argv, err, err); }, args);
}

// The inputs the tools read, made once in a folder of their own.
struct ToolSources {
  kestest::TempDir dir;
  std::string archive, mesh, bundle;
  ToolSources() {
    dir.write("entry.txt", "the entry's bytes");
    archive = dir.file("in.qva");
    {
      kestest::ScopedChdir cd(dir.path());
      QvaExitCode({"create", archive, "entry.txt"});
    }
    mesh = dir.write("a.mesh", "material m\nobject a\nbox m 0 0 0 1 1 1\n");
    dir.write("a.vert", "#version 450\nin vec4 a_POSITION;\nvoid main() { gl_Position = a_POSITION; }\n");
    bundle = dir.write("a.bundle", "vertex a.vert\ninput POSITION\nbuffer 64\nconstant mvp 0\n");
  }
};

sampleimages::Picture SmallStar() { return sampleimages::StarSprite(8); }

struct ToolWriter {
  std::string name;
  std::string node;  // the name written to, below the folder
  bool writesInto;   // true: a device or a pipe there is written into; false: refused
  // Whether the tool reports success, writing into folder.
  std::function<bool(const std::string& folder)> write;
};

std::vector<ToolWriter> ToolWriters(const ToolSources& s) {
  const auto at = [](const std::string& folder) { return folder + "/out"; };
  return {
      {"qva extract", "out", true,
       [&s, at](const std::string& f) {
         return QvaExitCode({"extract", s.archive, "entry.txt", at(f)}) == 0;
       }},
      {"qva create", "out", true,
       [&s, at](const std::string& f) {
         return QvaExitCode({"create", at(f), "-n", "entry.txt", s.dir.file("entry.txt")}) == 0;
       }},
      {"makemesh", "out", true,
       [&s, at](const std::string& f) {
         return ToolExitCode(meshsource::RunCommandLine, {"makemesh", s.mesh, at(f)}) == 0;
       }},
      {"shaderbundle", "out", true,
       [&s, at](const std::string& f) {
         return ToolExitCode(shaderbundle::RunCommandLine, {"shaderbundle", "-o", at(f), s.bundle}) == 0;
       }},
      {"oggsynth", "out", true,
       [at](const std::string& f) {
         return ToolExitCode(oggwriter::RunCommandLine, {"oggsynth", "--mono", "441", at(f)}) == 0;
       }},
      {"sampleimages .png", "a.png", false,
       [](const std::string& f) { return sampleimages::WritePng(f + "/a.png", SmallStar()); }},
      {"sampleimages .jpg", "a.jpg", false,
       [](const std::string& f) { return sampleimages::WriteJpeg(f + "/a.jpg", SmallStar(), 90); }},
      {"sampleimages .tga", "a.tga", false,
       [](const std::string& f) { return sampleimages::WriteTga(f + "/a.tga", SmallStar()); }},
      {"sampleimages .dds", "a.dds", false,
       [](const std::string& f) { return sampleimages::WriteDds(f + "/a.dds", SmallStar()); }},
      {"makefont", "fonts/a.txt", false,
       [](const std::string& f) { return fontmaker::WriteFontFiles(f, "a", fontmaker::TestFontFiles()); }},
  };
}

// Everything a pipe's reading end holds now; it never waits.
std::string DrainedPipe(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// A device named as the output: a tool that writes into one leaves the
// node as it was and reports success; one that refuses leaves it too and
// reports a failure. Neither puts a plain file in its place.
TEST(ToolOutputs, ADeviceAtTheOutputNameStaysThatDevice) {
  ToolSources sources;
  std::vector<kestest::DeviceRow> rows;
  for (const ToolWriter& w : ToolWriters(sources)) {
    rows.push_back({w.name, w.node, [w](const std::string& folder, const std::string&) {
                      const bool written = w.write(folder);
                      if (written == w.writesInto) return std::string();
                      return std::string(written ? " wrote where it should have refused;" : " failed to write;");
                    }});
  }
  const kestest::DeviceRun run = kestest::WriteAtPrivateDevices(rows);
  if (!run.ran) GTEST_SKIP() << "no private device node: " << run.why;
  EXPECT_EQ(run.failures, "");
}

// The same with a pipe, whose reader is open before the tool runs: what a
// tool writes into it is what it writes to a regular file, and the pipe
// stays a pipe.
TEST(ToolOutputs, APipeAtTheOutputNameIsWrittenIntoOrRefusedNeverReplaced) {
  ToolSources sources;
  for (const ToolWriter& w : ToolWriters(sources)) {
    SCOPED_TRACE(w.name);
    kestest::TempDir plain, piped;
    ASSERT_TRUE(w.write(plain.path()));
    const std::string expected = plat::ReadWholeFile(plain.file(w.node)).value_or("");
    ASSERT_FALSE(expected.empty());
    ASSERT_LT(expected.size(), 16384u) << "a pipe holds it without a reader draining it meanwhile";

    const std::string node = piped.file(w.node);
    piped.write(w.node, "");
    ASSERT_EQ(::unlink(node.c_str()), 0);
    ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
    const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    testing::internal::CaptureStdout();
    const bool written = w.write(piped.path());
    testing::internal::GetCapturedStdout();
    const std::string got = DrainedPipe(reader);
    ::close(reader);

    struct stat st{};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(written, w.writesInto);
    EXPECT_EQ(got, w.writesInto ? expected : std::string()) << got.size() << " bytes against " << expected.size();
  }
}

}  // namespace
