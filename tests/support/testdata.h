#pragma once
// The committed fixtures under tests/data, read whole.
#include <string>

#include "platform/files.h"

namespace kestest {

// The bytes of tests/data/<relative>; empty when the file is missing, which
// the caller's own checks then report.
inline std::string TestData(const std::string& relative) {
  return plat::ReadWholeFile(std::string(KES_TEST_DATA_DIR) + "/" + relative).value_or("");
}

}  // namespace kestest
