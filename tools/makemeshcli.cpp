/*
 * Turns one mesh source into one mesh file: it reads the text, parses it, builds the output in
 * memory and writes it last, so a source that fails to parse leaves OUTPUT untouched.
 */
#include "tools/makemeshcli.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/files.h"
#include "tools/meshsource.h"

namespace meshsource {

namespace {

// A source larger than this is not a hand-written mesh.
constexpr size_t kMaxSourceBytes = 4 << 20;

}  // namespace

int RunCommandLine(int argc, const char* const* argv, FILE* err) {
  // The count is tested first, since argv[1] and argv[2] exist only when argc is 3. There are no
  // options, so a leading '-' is a usage error.
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fprintf(err, "usage: makemesh SOURCE OUTPUT\n");
    return 2;
  }
  const std::string sourcePath = argv[1], outputPath = argv[2];
  const std::optional<std::string> text = plat::ReadWholeFile(sourcePath);
  if (!text) {
    std::fprintf(err, "makemesh: cannot read %s\n", sourcePath.c_str());
    return 1;
  }
  if (text->size() > kMaxSourceBytes) {
    std::fprintf(err, "makemesh: %s: larger than %zu bytes\n", sourcePath.c_str(), kMaxSourceBytes);
    return 1;
  }
  Source source;
  std::string error;
  if (!ParseMeshSource(*text, source, error)) {
    std::fprintf(err, "makemesh: %s: %s\n", sourcePath.c_str(), error.c_str());
    return 1;
  }
  const std::string bytes = WriteMeshFile(source);
  const bool written = plat::WriteToolOutput(outputPath, bytes);
  if (!written) {
    // errno still belongs to the failed write here; another library call in between could change
    // it.
    std::fprintf(err, "makemesh: cannot write %s: %s\n", outputPath.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace meshsource
