#pragma once
// The committed fixtures under tests/data, read whole.
#include <string>

namespace kestest {

// The folder tests/data of the source tree the tests were built from.
std::string TestDataDir();

// The bytes of tests/data/<relative>; empty when the file is missing, which
// the caller's own checks then report.
std::string TestData(const std::string& relative);

}  // namespace kestest
