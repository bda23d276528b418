#pragma once
// What the tests of tools/fuzz (the CI fuzz step) and of its rigs share: a
// file read whole, and the step run in a clone of its own holding one target
// of the tests'.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kes_testpaths.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace kestest {

// The seed every step here runs with.
constexpr int kFuzzStepSeed = 4242;

// The file's bytes; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A clone as tools/fuzz finds it, holding one target of the tests' own: the
// tool (a link, so that it works in this folder), a coverage floor the
// target passes, and the target where the sanitize tree keeps its own; its
// committed inputs are added with Seed. The build is done already: a cmake
// that does nothing stands first on the path.
class FuzzStepClone {
 public:
  FuzzStepClone(const std::string& target, const char* binary) : m_target(target) {
    EXPECT_EQ(mkdir(m_root.file("tools").c_str(), 0700), 0);
    EXPECT_EQ(symlink(KES_SOURCE_TREE_PATH("tools/fuzz"), m_root.file("tools/fuzz").c_str()), 0);
    m_root.write("fuzz/coverage-floors.txt", target + " 1\n");
    std::filesystem::create_directories(m_root.file("build/sanitize/fuzz"));
    EXPECT_EQ(symlink(binary, m_root.file("build/sanitize/fuzz/fuzz_" + target).c_str()), 0);
    const std::string cmake = m_root.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(chmod(cmake.c_str(), 0700), 0);
  }

  // A committed input of the target's.
  void Seed(const std::string& name, const std::string& bytes) {
    m_root.write("fuzz/corpus/" + m_target + "/" + name, bytes);
  }
  // A file of the clone's, written over.
  void Write(const std::string& relative, const std::string& content) { m_root.write(relative, content); }
  std::string File(const std::string& relative) const { return m_root.file(relative); }

  // The step over the target, with the options given before its name and
  // the environment's additions, leading a session (and so a process group)
  // of its own when asked; its pid.
  pid_t StartStep(const std::vector<std::string>& options,
                  const std::vector<std::pair<std::string, std::string>>& environment, bool ownSession = false) {
    ChildProgram step;
    if (ownSession) step.arguments = {"/usr/bin/setsid"};
    for (const std::string& a : {std::string("/bin/bash"), m_root.file("tools/fuzz"), std::string("--preset"),
                                 std::string("sanitize"), std::string("--seconds"), std::string("1"),
                                 std::string("--jobs"), std::string("1"), std::string("--seed"),
                                 std::to_string(kFuzzStepSeed)})
      step.arguments.push_back(a);
    step.arguments.insert(step.arguments.end(), options.begin(), options.end());
    step.arguments.push_back(m_target);
    step.outputPath = m_root.file("step.out");
    const char* path = std::getenv("PATH");
    step.environment = {{"PATH", m_root.file("bin") + ":" + (path ? path : "/usr/bin:/bin")}};
    step.environment.insert(step.environment.end(), environment.begin(), environment.end());
    return StartChildProgram(m_root.path(), step);
  }

  // The started step's wait status once it has ended (-1 when it could not
  // be started). What it said in Said().
  int EndOfStep(pid_t child) {
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    m_said = FileText(m_root.file("step.out"));
    return status;
  }

  const std::string& Said() const { return m_said; }
  // A line of the target's, in the summary: "fuzz_<target>: " and the text.
  bool Says(const std::string& text) const {
    return m_said.find("fuzz_" + m_target + ": " + text) != std::string::npos;
  }
  // The rest of the line that starts so, empty when none does.
  std::string After(const std::string& start) const {
    const std::string line = "fuzz_" + m_target + ": " + start;
    const size_t at = m_said.find(line);
    if (at == std::string::npos) return {};
    const size_t from = at + line.size();
    return m_said.substr(from, m_said.find('\n', from) - from);
  }

 private:
  TempDir m_root;
  std::string m_target;
  std::string m_said;
};

}  // namespace kestest
