// The run the project's run script makes: the sample data tree (packed
// into media.qva), the loopback game server with a fresh account, and the
// program logging in headless, hearing the server's world and exiting 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts program in folder with its output (both streams) to outputPath.
pid_t Spawn(const std::string& folder, const std::vector<std::string>& arguments, const std::string& outputPath,
            const std::vector<std::pair<std::string, std::string>>& environment) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(121);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    dup2(in, STDIN_FILENO);
    unsetenv("DISPLAY");
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(122);
  }
  return child;
}

int Wait(pid_t child) {
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

class LoggedInRun : public testing::Test {
 protected:
  void SetUp() override {
    // The client knows one server port: runs in parallel test processes
    // take turns.
    lock = open("/tmp/kessaran-e2e-port-21141.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ASSERT_EQ(std::system((Quote(std::string(KES_SOURCE_DIR) + "/tools/make-sample-data") + " " + Quote(KES_QVA) +
                           " " + Quote(data))
                              .c_str()),
              0);
    const uint32_t seed = std::random_device()();
    std::mt19937 random(seed);
    for (int i = 0; i < 16; ++i) password += static_cast<char>('a' + random() % 26);
    ASSERT_EQ(std::system(("printf '%s\\n' " + Quote(password) + " | " + Quote(KES_TESTSERVER) + " --add-account " +
                           Quote(folder.file("accounts")) + " pilot")
                              .c_str()),
              0)
        << "password seed " << seed;
    server = Spawn(folder.path(), {KES_TESTSERVER, "--accounts", folder.file("accounts"), "--seconds", "120"},
                   serverLog, {});
    ASSERT_GT(server, 0);
    // Bounded wait for the server to listen.
    const timespec pause = {0, 10 * 1000 * 1000};
    for (int i = 0; i < 500 && ReadAll(serverLog).find("listening on") == std::string::npos; ++i)
      nanosleep(&pause, nullptr);
    ASSERT_NE(ReadAll(serverLog).find("listening on 127.0.0.1:21141"), std::string::npos) << ReadAll(serverLog);
  }
  void TearDown() override {
    StopServer();
    if (lock >= 0) close(lock);
  }

  int RunClient(const std::string& user, const std::string& secret) {
    pid_t client = Spawn(data, {KES_PROGRAM, "-p", secret, "-u", user}, folder.file("client.out"),
                         {{"KO_QUIT_OBJECTS", "3"}, {"KO_QUIT_SECONDS", "60"}});
    return Wait(client);
  }
  int StopServer() {
    if (server <= 0) return -1;
    kill(server, SIGTERM);
    int status = Wait(server);
    server = -1;
    return status;
  }
  std::string Log() const { return ReadAll(data + "/errors.log"); }

  kestest::TempDir folder;
  const std::string data = folder.file("data");
  const std::string serverLog = folder.file("server.log");
  std::string password;
  pid_t server = -1;
  int lock = -1;
};

TEST_F(LoggedInRun, TheHeadlessRunLogsInHearsTheWorldInOrderAndExitsZero) {
  const int status = RunClient("pilot", password);
  const int serverStatus = StopServer();

  const std::string log = Log();
  const std::string out = ReadAll(folder.file("client.out"));
  const std::string served = ReadAll(serverLog);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out << log;
  EXPECT_NE(log.find("Using multithreaded rendering.\n"), std::string::npos) << log;

  const std::vector<std::string> inOrder = {"ko: logging in as pilot to 127.0.0.1", "ko: login verdict: ok",
                                            "ko: ObjectAdd 3 1 5",  "ko: ObjectAdd 3 2 5",
                                            "ko: ObjectAdd 3 3 5",  "ko: objects received 3"};
  size_t at = 0;
  for (const std::string& line : inOrder) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found + line.size();
  }
  // The password reaches neither log.
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(served.find(password), std::string::npos);

  EXPECT_NE(served.find("received credentials for \"pilot\": accepted"), std::string::npos) << served;
  EXPECT_NE(served.find("client closed the session"), std::string::npos) << served;
  ASSERT_TRUE(WIFEXITED(serverStatus)) << served;
  EXPECT_EQ(WEXITSTATUS(serverStatus), 0) << served;
}

TEST_F(LoggedInRun, AWrongPasswordOrUnknownAccountIsRefusedAndTheRunEndsCleanly) {
  struct Case {
    const char* user;
    std::string secret;
  };
  for (const Case& c : {Case{"pilot", password + "x"}, Case{"nobody", password}}) {
    SCOPED_TRACE(c.user);
    const int status = RunClient(c.user, c.secret);
    const std::string log = Log();
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("ko: login verdict: refused Wrong user name or password."), std::string::npos) << log;
    EXPECT_EQ(log.find("ko: ObjectAdd"), std::string::npos) << log;
  }
  EXPECT_NE(ReadAll(serverLog).find("refused"), std::string::npos);
}

}  // namespace
