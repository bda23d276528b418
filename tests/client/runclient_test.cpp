#include "client/runclient.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "gk/archiveentry.h"
#include "gk/vfs.h"
#include "objectengine/parametertableloader.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"

namespace {

// What the injected game function saw.
struct GameCall {
  int calls = 0;
  std::vector<std::string> args;
  bool argvEndsWithNull = false;
  std::new_handler handler = nullptr;
  std::string secret;  // "secret.txt" read through the file layer
};
GameCall g_call;

int RecordingGame(int argc, char** argv) {
  ++g_call.calls;
  g_call.args.assign(argv, argv + argc);
  g_call.argvEndsWithNull = argv[argc] == nullptr;
  g_call.handler = std::get_new_handler();
  if (VfsFile* f = VfsOpen("secret.txt", "rb", nullptr)) {
    char buffer[64] = {};
    size_t n = VfsRead(buffer, sizeof buffer - 1, f);
    g_call.secret.assign(buffer, n);
    VfsClose(f);
  }
  return 42;
}

class KindLoader : public ParameterTableLoader {
 public:
  void Clear() override {}
  const char* GetKind() override { return "runclient-test"; }
  uint16_t Define(const DefDescription&, ParameterMap&) override { return 0; }
};

int ThrowingGame(int, char**) {
  RegisterParameterTableLoader(new KindLoader);
  throw g_call.calls == 0 ? 5 : 9;
}

class RunClientTest : public testing::Test {
 protected:
  void SetUp() override { g_call = GameCall(); }
  void TearDown() override {
    CloseArchives();
    VfsSetDefaultKey(nullptr);
  }

  // RunClient in the folder with the arguments given (the program path first).
  int Run(std::vector<std::string> args, GameMainFunction game = RecordingGame) {
    m_args = std::move(args);
    m_argv.clear();
    for (std::string& a : m_args) m_argv.push_back(a.data());
    m_argv.push_back(nullptr);
    kestest::ScopedChdir in(m_dir.path());
    testing::internal::CaptureStdout();
    int result = RunClient(static_cast<int>(m_args.size()), m_argv.data(), game);
    std::fflush(stdout);
    m_stdout = testing::internal::GetCapturedStdout();
    return result;
  }

  void WriteArchive(const std::string& name, const char* key, const std::string& secret) {
    qva::ArchiveWriter writer(key);
    ASSERT_TRUE(writer.Add("secret.txt", secret, kCodecStored, true));
    ASSERT_TRUE(writer.Write(m_dir.file(name)));
  }

  kestest::TempDir m_dir;
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
  std::string m_stdout;
};

TEST_F(RunClientTest, ArgsFileGivesTheProgramPathAndItsFirstFourteenLines) {
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "line" + std::to_string(i) + "\n";
  m_dir.write("args.txt", lines);
  EXPECT_EQ(Run({"prog"}), 42);
  ASSERT_EQ(g_call.args.size(), 15u);
  EXPECT_EQ(g_call.args[0], "prog");
  EXPECT_EQ(g_call.args[1], "line1");
  EXPECT_EQ(g_call.args[14], "line14");
  EXPECT_TRUE(g_call.argvEndsWithNull);
}

TEST_F(RunClientTest, ArgsFileLinesEndAtTheirFirstControlCharacter) {
  m_dir.write("args.txt", "-d\tdemo\r\n\ncaf\xE9\nlast");
  Run({"prog"});
  EXPECT_EQ(g_call.args, (std::vector<std::string>{"prog", "-d", "", "caf\xE9", "last"}));
}

TEST_F(RunClientTest, ArgumentsOnTheCommandLineIgnoreTheArgsFile) {
  m_dir.write("args.txt", "-v\n3\n");
  Run({"prog", "-o"});
  EXPECT_EQ(g_call.args, (std::vector<std::string>{"prog", "-o"}));
}

TEST_F(RunClientTest, MissingArgsFileKeepsTheCommandLine) {
  Run({"prog"});
  EXPECT_EQ(g_call.args, (std::vector<std::string>{"prog"}));
}

// Anyone who may write the game's folder can plant something at the name
// that is no file: the start takes it as no file at all, rather than waiting
// in the open for a pipe's writer or reading a device without end. The pipe
// here has a writer holding more lines than are read, so a start that took
// it would read them at once instead of waiting.
TEST_F(RunClientTest, AnArgsFileThatIsNoRegularFileIsTakenAsMissing) {
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "-v\n" + std::to_string(i) + "\n";
  for (const char* planted : {"pipe", "device"}) {
    SCOPED_TRACE(planted);
    const std::string path = m_dir.file("args.txt");
    int writer = -1;
    if (std::string(planted) == "pipe") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      writer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    } else {
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    }
    EXPECT_EQ(Run({"prog"}), 42);
    EXPECT_EQ(g_call.args, (std::vector<std::string>{"prog"}));
    if (writer >= 0) close(writer);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(RunClientTest, MissingFirstArchiveStillRunsTheGame) {
  EXPECT_EQ(Run({"prog"}), 42);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_NE(m_stdout.find("archive returned 3\n"), std::string::npos) << m_stdout;
}

TEST_F(RunClientTest, AnInvalidArchiveIsDeletedWithTheVersionFile) {
  m_dir.write("media.qva", "not an archive");
  m_dir.write("media7.qva", "not one either");
  m_dir.write("kessaran.lfv", "version");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"prog"}), 42);
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_NE(m_stdout.find("archive returned 3\n"), std::string::npos) << m_stdout;
  // Why, and that the file went, reach the log and standard error.
  for (const std::string& said : {m_stdout, stderrText}) {
    EXPECT_NE(said.find("OpenArchive: ./media.qva is not a valid archive: "), std::string::npos) << said;
    EXPECT_NE(said.find("./media.qva is deleted, with kessaran.lfv, and opened again\n"), std::string::npos) << said;
    EXPECT_NE(said.find("./media7.qva is deleted, with kessaran.lfv, and opened again\n"), std::string::npos) << said;
  }
  EXPECT_EQ(access(m_dir.file("media.qva").c_str(), F_OK), -1);
  EXPECT_EQ(access(m_dir.file("media7.qva").c_str(), F_OK), -1);
  EXPECT_EQ(access(m_dir.file("kessaran.lfv").c_str(), F_OK), -1);
}

// Working in the per-user folder, the archives and their version file are
// the install folder's: a damaged archive there takes its own version file,
// never a file of that name in the user's folder.
TEST_F(RunClientTest, AnInvalidArchiveOfTheInstallFolderTakesTheVersionFileBesideIt) {
  const std::string game = m_dir.file("game");
  m_dir.write("game/media.qva", "not an archive");
  m_dir.write("game/kessaran.lfv", "version");
  m_dir.write("kessaran.lfv", "the user's own");
  VfsSetInstallFolder(game);
  EXPECT_EQ(Run({"prog"}), 42);
  VfsSetInstallFolder("");
  EXPECT_NE(m_stdout.find(game + "/media.qva is deleted, with kessaran.lfv, and opened again\n"), std::string::npos)
      << m_stdout;
  EXPECT_EQ(access((game + "/media.qva").c_str(), F_OK), -1);
  EXPECT_EQ(access((game + "/kessaran.lfv").c_str(), F_OK), -1);
  EXPECT_EQ(access(m_dir.file("kessaran.lfv").c_str(), F_OK), 0);
}

TEST_F(RunClientTest, AFirstArchiveStillInvalidAfterDeletionEndsTheRun) {
  // The name matches a second file without regard to case, so the archive is
  // still there (and still invalid) after the first one went.
  m_dir.write("media.qva", "not an archive");
  m_dir.write("MEDIA.QVA", "not an archive");
  EXPECT_EQ(Run({"prog"}), 2);
  EXPECT_EQ(g_call.calls, 0);
  EXPECT_NE(m_stdout.find("archive returned 2\n"), std::string::npos) << m_stdout;
}

TEST_F(RunClientTest, ArchiveKeyComesFromConfig) {
  struct KeyCase {
    const char* name;
    const char* config;       // [Kessaran] lines, or null for no config.ini
    const char* writtenWith;  // null: the built-in key
    bool readable;
  };
  const KeyCase cases[] = {
      {"configured key, archive written with it", "ArchiveKey=K3yK3yK3\n", "K3yK3yK3", true},
      {"configured key, archive written with the default", "ArchiveKey=K3yK3yK3\n", nullptr, false},
      {"no config, archive written with the default", nullptr, nullptr, true},
      {"no config, archive written with another key", nullptr, "K3yK3yK3", false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_call = GameCall();
    unlink(m_dir.file("config.ini").c_str());
    if (c.config) m_dir.write("config.ini", std::string("[Kessaran]\n") + c.config);
    WriteArchive("media.qva", c.writtenWith, "hello, archive");
    EXPECT_EQ(Run({"prog"}), 42);
    EXPECT_NE(m_stdout.find("archive returned 0\n"), std::string::npos) << m_stdout;
    EXPECT_EQ(g_call.secret == "hello, archive", c.readable) << g_call.secret;
    CloseArchives();
  }
}

TEST_F(RunClientTest, ThrownCodesAreCaughtAndTheLoadersStillGo) {
  // First run throws 5 (out of memory), the second 9.
  EXPECT_EQ(Run({"prog"}, ThrowingGame), -2);
  EXPECT_NE(m_stdout.find("Fatal Error: Out of memory.\n"), std::string::npos) << m_stdout;
  EXPECT_EQ(FindParameterTableLoader("runclient-test"), nullptr);

  g_call.calls = 1;
  EXPECT_EQ(Run({"prog"}, ThrowingGame), 9);
  EXPECT_NE(m_stdout.find("Fatal Error: error #9\n"), std::string::npos) << m_stdout;
  EXPECT_EQ(FindParameterTableLoader("runclient-test"), nullptr);
}

TEST_F(RunClientTest, TheOutOfMemoryHandlerIsInstalledForTheRunOnly) {
  std::new_handler before = std::get_new_handler();
  Run({"prog"});
  EXPECT_EQ(g_call.handler, &MyNewHandler);
  EXPECT_EQ(std::get_new_handler(), before);
}

TEST(MyNewHandler, PrintsAndThrowsFive) {
  testing::internal::CaptureStdout();
  int caught = 0;
  try {
    MyNewHandler();
  } catch (int code) {
    caught = code;
  }
  EXPECT_EQ(caught, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "main:MyNewHandler says MEMORY EXCEPTION!\n");
}

}  // namespace
