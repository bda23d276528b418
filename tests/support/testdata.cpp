/*
 * Reads fixtures from a folder fixed at build time, turning a failed read into an empty string.
 */
#include "tests/support/testdata.h"

#include "kes_testpaths.h"
#include "platform/files.h"

namespace kestest {

std::string TestDataDir() { return KES_TEST_DATA_DIR; }

std::string TestData(const std::string& relative) {
  return plat::ReadWholeFile(TestDataDir() + "/" + relative).value_or("");
}

}  // namespace kestest
