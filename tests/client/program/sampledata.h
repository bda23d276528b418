#pragma once
// The sample data tree, made afresh in a folder by the project's own tool,
// as the run script makes it: packed into media.qva, or loose files.
#include <cstdlib>
#include <string>

#include "kes_testpaths.h"

namespace programtest {

// The text in single quotes, for a shell command line.
inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The tool's exit status: 0 when the tree was made.
inline int MakeSampleData(const std::string& folder, bool loose) {
  return std::system((Quote(std::string(KES_SOURCE_DIR) + "/tools/make-sample-data") + " " + Quote(KES_QVA) + " " +
                      Quote(folder) + (loose ? " --loose" : ""))
                         .c_str());
}

}  // namespace programtest
