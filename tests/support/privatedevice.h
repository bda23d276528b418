#pragma once
// A character device node for a writer under test to be pointed at. It is
// made, with the numbers of /dev/null so that writing into it is harmless,
// in a tmpfs mounted in a mount namespace of a child process's own: a writer
// that wrongly puts a file in its place changes nothing anyone else sees.
// Making one needs root (a namespace, a mount, mknod); where the system does
// not allow it, the run says why and runs nothing.
#include <functional>
#include <string>
#include <vector>

namespace kestest {

struct DeviceRow {
  std::string name;  // the row in the report
  std::string node;  // the node's name below the folder ("out.bin", "fonts/a.txt")
  // Points the writer at the node; returns what went wrong, "" when all
  // held. It runs in the child: it reports in its answer, not through
  // the test's assertions.
  std::function<std::string(const std::string& folder, const std::string& node)> write;
};

struct DeviceRun {
  bool ran = false;
  std::string why;       // why it did not run
  std::string failures;  // one line per row that failed: "<row>: ..."
};

// The rows in turn, each on a fresh node, in one child; after each row the
// node must still be that character device.
DeviceRun WriteAtPrivateDevices(const std::vector<DeviceRow>& rows);

}  // namespace kestest
