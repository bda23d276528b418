/*
 * Runs each writer against a device node inside a forked child, whose mount namespace and tmpfs
 * vanish when it ends. RunRows prepares that place, runs the rows and gathers their failures as
 * text. The child sends the text through a pipe and the outcome as its exit status, and
 * WriteAtPrivateDevices makes a DeviceRun of the two: the text is the reason for kCannot, and the
 * failures otherwise.
 */
#include "tests/support/privatedevice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/tempdir.h"

namespace kestest {
namespace {

constexpr int kHeld = 0, kFailed = 1, kCannot = 2;

// Reads errno, so it must come right after the call that failed.
std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

const char* KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "regular file";
  if (S_ISLNK(mode)) return "symbolic link";
  if (S_ISDIR(mode)) return "folder";
  if (S_ISFIFO(mode)) return "pipe";
  // Asked only about a node that failed the device check, so a character device here has other
  // numbers.
  if (S_ISCHR(mode)) return "character device of other numbers";
  return "node of another kind";
}

// A fresh device node at path; false with errno when none can be made.
bool MakeNode(const std::string& path, dev_t numbers) {
  // Errors here are dropped because mknod then fails too and sets errno. Whatever an earlier row
  // left at the path has to go first, or mknod would answer EEXIST.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::filesystem::remove_all(path, ignored);
  return ::mknod(path.c_str(), S_IFCHR | 0666, numbers) == 0;
}

int RunRows(const std::string& folder, const std::vector<DeviceRow>& rows, std::string& text) {
  if (::unshare(CLONE_NEWNS) != 0) {
    text = Why("no mount namespace of its own");
    return kCannot;
  }
  // Nothing mounted from here on reaches the namespace the child came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    text = Why("the mounts cannot be made private");
    return kCannot;
  }
  // Mounted without MS_NODEV, which would keep the nodes from being opened. The size caps what a
  // writer can fill if it makes a regular file.
  if (::mount("kestest", folder.c_str(), "tmpfs", MS_NOSUID, "mode=0700,size=8m") != 0) {
    text = Why("no tmpfs can be mounted");
    return kCannot;
  }
  struct stat null{};
  if (::stat("/dev/null", &null) != 0 || !S_ISCHR(null.st_mode)) {
    text = "/dev/null is no character device";
    return kCannot;
  }
  // A trial node tells a system that forbids mknod (kCannot, nothing run) from a row that fails by
  // itself.
  if (!MakeNode(folder + "/probe", null.st_rdev)) {
    text = Why("no device node can be made");
    return kCannot;
  }
  ::unlink((folder + "/probe").c_str());
  for (const DeviceRow& row : rows) {
    const std::string node = folder + "/" + row.node;
    std::string said;
    if (!MakeNode(node, null.st_rdev)) {
      said = " " + Why("the node cannot be made");
    } else {
      // The refusals a writer says on standard output belong to the report
      // only when the row fails.
      testing::internal::CaptureStdout();
      said = row.write(folder, node);
      const std::string printed = testing::internal::GetCapturedStdout();
      struct stat after{};
      // lstat, since stat would follow a symbolic link put in the node's place and accept one that
      // leads to /dev/null.
      if (::lstat(node.c_str(), &after) != 0)
        said += " the node is gone;";
      else if (!S_ISCHR(after.st_mode) || after.st_rdev != null.st_rdev)
        said += std::string(" the node is no longer the device but a ") + KindOf(after.st_mode) + ";";
      if (!said.empty() && !printed.empty()) said += " it printed: " + printed;
    }
    // A row "a" whose node was replaced gives "a: the node is no longer the device but a regular
    // file;".
    if (!said.empty()) text += row.name + ":" + said + "\n";
  }
  return text.empty() ? kHeld : kFailed;
}

}  // namespace

DeviceRun WriteAtPrivateDevices(const std::vector<DeviceRow>& rows) {
  DeviceRun run;
  if (::geteuid() != 0) {
    run.why = "a device node, a mount and a mount namespace need root";
    return run;
  }
  TempDir dir;
  int report[2];
  // Close-on-exec keeps a program started by a writer from holding the write end open, which would
  // delay the end of the parent's read.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    run.why = Why("no pipe");
    return run;
  }
  // Text still buffered at the fork would be printed twice, as the child flushes its copy too.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    run.why = Why("no child process");
    ::close(report[0]);
    ::close(report[1]);
    return run;
  }
  if (child == 0) {
    ::close(report[0]);
    std::string text;
    const int code = RunRows(dir.path(), rows, text);
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(report[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // _exit neither flushes stdio nor runs destructors, so the output is flushed by hand and the
    // TempDir is left to the parent.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  // Read to the end before waiting: a report larger than the pipe holds would block the child in
  // write while the parent waited for it.
  for (;;) {
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(report[0]);
  int status = 0;
  pid_t waited = -1;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    // Counted as run, so that the lost result shows as a failure and not as a skip.
    run.ran = true;
    run.failures = text + Why("the child could not be waited for") + "\n";
    return run;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) {
    run.why = text;
    return run;
  }
  run.ran = true;
  // A signal may have struck before the report was sent, so the text can be empty here.
  if (!WIFEXITED(status))
    run.failures = text + "the child ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  else if (WEXITSTATUS(status) != kHeld)
    run.failures = text.empty() ? "the child ended with " + std::to_string(WEXITSTATUS(status)) + "\n" : text;
  return run;
}

}  // namespace kestest
