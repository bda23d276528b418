#include "tools/shaderbundlecli.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/bundlesource.h"
#include "tools/bundlewriter.h"

namespace shaderbundle {
namespace {

int Usage(FILE* err) {
  std::fprintf(err, "usage: shaderbundle -o OUTPUT SOURCE\n");
  return 2;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      error = "cannot write " + temporary;
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    error = "cannot rename " + temporary + " to " + path + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, FILE* err) {
  std::string output, source;
  for (int i = 1; i < argc; ++i) {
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
