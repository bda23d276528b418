#pragma once
// The sample data tree afresh in a folder, as the run script makes it:
// packed into media.qva, or loose files. The build makes both trees once
// with the script's own tool (tests/CMakeLists.txt); a run copies one, since
// the program writes into its tree.
#include <filesystem>
#include <string>
#include <system_error>

#include "kes_testpaths.h"

namespace programtest {

// The text in single quotes, for a shell command line.
inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

// 0 when the tree was made.
inline int MakeSampleData(const std::string& folder, bool loose) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) return 1;
  std::filesystem::copy(std::string(KES_SAMPLE_DATA_DIR) + (loose ? "/loose" : "/packed"), folder,
                        std::filesystem::copy_options::recursive, error);
  return error ? 1 : 0;
}

}  // namespace programtest
