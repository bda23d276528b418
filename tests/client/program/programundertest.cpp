// Runs against a program of another build (KES_PROGRAM_UNDER_TEST) need that
// build: without it every test is skipped with the reason, or fails where
// the test command asks for the build (KES_PROGRAM_UNDER_TEST_REQUIRED).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/client/program/programundertest.h"

namespace {

class ProgramUnderTestBuilt : public testing::Environment {
 public:
  void SetUp() override {
    const std::string program = programtest::Program();
    if (access(program.c_str(), X_OK) == 0) return;
    const char* required = std::getenv("KES_PROGRAM_UNDER_TEST_REQUIRED");
    if (required && *required && std::string(required) != "0")
      FAIL() << program << " is not built (cmake --preset release && cmake --build --preset release)";
    GTEST_SKIP() << program << " is not built (cmake --preset release && cmake --build --preset release)";
  }
};

testing::Environment* const kProgramUnderTestBuilt = testing::AddGlobalTestEnvironment(new ProgramUnderTestBuilt);

}  // namespace
