// The fuzz targets that play the peer of a network connection or connect
// where a script says, run as tools/fuzz runs them, in a network of their
// own whose loopback hands out a few dozen ports, beside a neighbour (this
// test) holding most or all of them or listening on one: the machine's
// ports are shared by every program on it, and a fuzz run must neither use
// them up, nor take their lack for a fault of the code it fuzzes, nor reach
// another program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/loopbacklistener.h"
#include "kes_testpaths.h"
#include "tests/fuzz/fuzzstepclone.h"
#include "tests/support/childprogram.h"
#include "tests/support/loopbacksocket.h"
#include "tests/support/privateloopback.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kFirstPort = 40000;
constexpr int kLastPort = 40063;


struct Descriptor {
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

// Loopback ports of both kinds, held until the object goes.
class HeldPorts {
 public:
  HeldPorts() = default;
  ~HeldPorts() {
    for (int s : m_sockets) close(s);
  }
  HeldPorts(const HeldPorts&) = delete;
  HeldPorts& operator=(const HeldPorts&) = delete;

  // Every port the system hands out, then lets go of spare of each kind;
  // answers how many it holds.
  size_t AllBut(int spare) {
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
      std::vector<int> mine;
      for (int i = 0; i <= kLastPort - kFirstPort; ++i) {
        const int s = kestest::BindLoopback(type, nullptr);
        if (s < 0) break;
        mine.push_back(s);
      }
      for (int i = 0; i < spare && !mine.empty(); ++i) {
        close(mine.back());
        mine.pop_back();
      }
      m_sockets.insert(m_sockets.end(), mine.begin(), mine.end());
    }
    return m_sockets.size();
  }

 private:
  std::vector<int> m_sockets;
};

// Closed connections still waiting out their time on this network.
int TimeWaits() {
  int count = 0;
  for (const char* table : {"/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6"}) {
    std::istringstream lines(kestest::FileText(table));
    std::string line, slot, local, remote, state;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      if (fields >> slot >> local >> remote >> state && state == "06") ++count;
    }
  }
  return count;
}

// The local ports of the closed connections waiting out their time: one
// side of each connection waits, the side that closed first.
std::vector<std::string> PortsWaiting() {
  std::vector<std::string> ports;
  std::istringstream lines(kestest::FileText("/proc/thread-self/net/tcp"));
  std::string line, slot, local, remote, state;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    if (fields >> slot >> local >> remote >> state && state == "06") {
      const std::string port = local.substr(local.find(':') + 1);
      if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
  }
  return ports;
}

struct Target {
  const char* name;
  const char* program;
  const char* corpus;
};

const Target kTcpPeer = {"tcppeer", KES_FUZZ_TCPPEER, KES_SOURCE_TREE_PATH("fuzz/corpus/tcppeer")};
const Target kTcpListen = {"tcplisten", KES_FUZZ_TCPLISTEN, KES_SOURCE_TREE_PATH("fuzz/corpus/tcplisten")};

class RigPorts : public testing::Test {
 protected:
  void SetUp() override {
    if (!kestest::PrivateLoopback::TakeNamespace()) GTEST_SKIP() << "needs a network namespace of its own (root)";
    ASSERT_TRUE(kestest::PrivateLoopback::SetEphemeralPorts(kFirstPort, kLastPort));
  }

  // A run of the target over its committed corpus, new inputs kept in a
  // folder of its own, as tools/fuzz starts it.
  pid_t Start(const Target& target, int runs, int seed, const std::string& name) {
    const std::string kept = m_dir.file(name);
    EXPECT_EQ(mkdir(kept.c_str(), 0700), 0);
    kestest::ChildProgram child;
    child.arguments = {target.program, "-runs=" + std::to_string(runs), "-seed=" + std::to_string(seed), kept,
                       target.corpus};
    child.outputPath = m_dir.file(name + ".out");
    child.errorPath = m_dir.file(name + ".err");
    return kestest::StartChildProgram(m_dir.path(), child);
  }
  // The run's wait status once it has ended.
  static int Finish(pid_t child) {
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    return status;
  }
  std::string Said(const std::string& name) const { return kestest::FileText(m_dir.file(name + ".err")); }

  kestest::TempDir m_dir;
};

// No input leaves a closed connection waiting out its minute: one per input
// runs the machine out of loopback ports within a minute.
TEST_F(RigPorts, TheTcpPeerLeavesNoClosedConnectionWaitingBehindItsInputs) {
  const pid_t run = Start(kTcpPeer, 60, 11, "run");
  const int status = Finish(run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Said("run");
  EXPECT_EQ(TimeWaits(), 0) << Said("run");
}

// The peers of a script's listener reset their connections, so that none
// waits out its minute on the peers' side, each on a port of its own (the
// ports new connections take). What waits is the script's side of a
// connection it closed first, all on the one port it listens on.
TEST_F(RigPorts, TheListenersPeersLeaveNoClosedConnectionWaitingOnTheirSide) {
  const pid_t run = Start(kTcpListen, 300, 15, "run");
  const int status = Finish(run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Said("run");
  EXPECT_LE(PortsWaiting().size(), 1u) << Said("run");
}

// With every loopback port held by another program, the targets that need
// one skip each input with a note and pass: the lack is not theirs.
TEST_F(RigPorts, ANeighbourHoldingEveryPortSkipsTheInputsWithoutFailingTheRun) {
  HeldPorts neighbour;
  ASSERT_GT(neighbour.AllBut(0), 0u);
  const Target targets[] = {
      kTcpPeer,
      {"transport", KES_FUZZ_TRANSPORT, KES_SOURCE_TREE_PATH("fuzz/corpus/transport")},
      {"login", KES_FUZZ_LOGIN, KES_SOURCE_TREE_PATH("fuzz/corpus/login")},
      kTcpListen,
      {"sessionmodal", KES_FUZZ_SESSIONMODAL, KES_SOURCE_TREE_PATH("fuzz/corpus/sessionmodal")},
  };
  for (const Target& target : targets) {
    const int status = Finish(Start(target, 50, 12, target.name));
    const std::string said = Said(target.name);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << target.name << "\n" << said;
    EXPECT_NE(said.find("fuzz: input skipped: no loopback port"), std::string::npos) << target.name << "\n" << said;
  }
}

// With every loopback port held by another program, the check the TCP
// peer's rig makes after its script's connection failed at once says no
// connection can be had (its input is skipped), and the run goes on.
TEST_F(RigPorts, TheListenersCheckWithEveryPortHeldSaysNoConnectionCanBeHad) {
  kesfuzz::LoopbackListener listener;
  ASSERT_TRUE(listener.Open());
  HeldPorts neighbour;
  ASSERT_GT(neighbour.AllBut(0), 0u);
  EXPECT_FALSE(listener.CanConnect());
}

// Two runs at once beside a neighbour that leaves them six ports: enough
// for both, every input run, and nothing left waiting once they end.
TEST_F(RigPorts, TwoTcpPeerRunsBesideANeighbourHoldingMostPortsBothRunEveryInput) {
  HeldPorts neighbour;
  ASSERT_GT(neighbour.AllBut(6), 0u);
  struct Run {
    const char* name;
    pid_t pid;
  } runs[] = {{"first", Start(kTcpPeer, 400, 13, "first")}, {"second", Start(kTcpPeer, 400, 14, "second")}};
  for (const Run& run : runs) {
    const int status = Finish(run.pid);
    const std::string said = Said(run.name);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.name << "\n" << said;
    EXPECT_EQ(said.find("input skipped"), std::string::npos) << run.name << "\n" << said;
  }
  EXPECT_EQ(TimeWaits(), 0);
}

// A script's connection, to whatever loopback port the input names, never
// reaches another program listening there (another run's test server would
// take it for its own client's).
TEST_F(RigPorts, AFuzzedScriptsConnectionNeverReachesAProgramListeningWhereItSays) {
  uint16_t listenerPort = 0;
  const Descriptor held(kestest::BindLoopback(SOCK_STREAM, &listenerPort));
  const int listener = held.fd;
  ASSERT_GE(listener, 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // One call (fuzz/scriptlibs.cpp's input): TCPSocket.Connect with three
  // arguments, the input's first socket, the listed name "127.0.0.1" and
  // the listener's port as a double.
  std::string input = {67, 3, 9, 0, 5, 0, 3};
  const double port = listenerPort;
  char bits[sizeof port];
  std::memcpy(bits, &port, sizeof port);
  input.append(bits, sizeof bits);
  const std::string file = m_dir.write("connect", input);
  kestest::ChildProgram child;
  child.arguments = {KES_FUZZ_SCRIPTLIBS, file};
  child.errorPath = m_dir.file("run.err");
  const int status = Finish(kestest::StartChildProgram(m_dir.path(), child));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Said("run");
  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a connection came";
}

// /dev/shm of the test's own: a memory folder mounted over it in a mount
// namespace the test process takes (as root), gone with the object, so that
// no other run on the machine meets what the test puts there.
class PrivateMemoryFolder {
 public:
  PrivateMemoryFolder() {
    m_ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", kPath, "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=1777") == 0;
  }
  ~PrivateMemoryFolder() {
    if (m_ok) umount2(kPath, MNT_DETACH);
  }
  PrivateMemoryFolder(const PrivateMemoryFolder&) = delete;
  PrivateMemoryFolder& operator=(const PrivateMemoryFolder&) = delete;

  static constexpr const char* kPath = "/dev/shm";
  bool Ok() const { return m_ok; }

 private:
  bool m_ok = false;
};

// A fuzz run removes the scratch folders of runs that ended without removing
// their own, but never one a live run holds: a run in another process
// namespace (a container or sandbox sharing the folder) has a process id
// this one cannot see.
TEST(FuzzScratchFolders, OneHeldByARunOfAnotherProcessNamespaceStays) {
  const PrivateMemoryFolder shm;
  if (!shm.Ok()) GTEST_SKIP() << "needs a mount namespace of its own (root)";
  // A process id beyond any this system hands out.
  long highest = 0;
  std::istringstream(kestest::FileText("/proc/sys/kernel/pid_max")) >> highest;
  ASSERT_GT(highest, 0);
  std::string pattern = std::string(shm.kPath) + "/kesfuzz." + std::to_string(highest + 1) + ".XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const Descriptor folder(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(folder.fd, 0);
  ASSERT_EQ(flock(folder.fd, LOCK_EX), 0);

  kestest::TempDir dir;
  kestest::ChildProgram child;
  child.arguments = {KES_FUZZ_TRANSPORT, "-runs=1", dir.write("input", std::string(1, '\0'))};
  child.errorPath = dir.file("run.err");
  int status = -1;
  const pid_t run = kestest::StartChildProgram(dir.path(), child);
  if (run > 0) waitpid(run, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kestest::FileText(dir.file("run.err"));
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_directory(pattern, error));
}

}  // namespace
