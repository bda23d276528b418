/*
 * Parses the arguments, then reads the source into sections, builds the bundle in memory and
 * writes it, each step running only if the one before succeeded. The steps share one error string,
 * printed in one place.
 */
#include "tools/shaderbundlecli.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/bundlesource.h"
#include "tools/bundlewriter.h"

namespace shaderbundle {
namespace {

int Usage(FILE* err) {
  std::fprintf(err, "usage: shaderbundle -o OUTPUT SOURCE\n");
  return 2;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
  if (plat::WriteToolOutput(path, bytes)) return true;
  error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, FILE* err) {
  std::string output, source;
  for (int i = 1; i < argc; ++i) {
    // A repeated -o, or one with nothing after it, fails this test and, as it starts with a dash,
    // the next one too, which leads to the usage error.
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && output.empty())
      output = argv[++i];
    else if (argv[i][0] != '-' && source.empty())
      source = argv[i];
    else
      return Usage(err);
  }
  if (output.empty() || source.empty()) return Usage(err);
  std::vector<Section> sections;
  std::string bundle, error;
  if (!ReadBundleSource(source, sections, error) || !BuildBundle(sections, bundle, error) ||
      !WriteWhole(output, bundle, error)) {
    std::fprintf(err, "shaderbundle: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace shaderbundle
