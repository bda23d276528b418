/*
 * Makes and removes a test's folder and switches the working directory, each undone in a
 * destructor. Declare a ScopedChdir after its TempDir, so that the folder is left before it is
 * removed.
 */
#include "tests/support/tempdir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& relative) const { return m_path + "/" + relative; }

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(m_path) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p.string();
}

ScopedChdir::ScopedChdir(const std::string& path) {
  m_old = std::filesystem::current_path().string();
  std::filesystem::current_path(path);
}

ScopedChdir::~ScopedChdir() {
  std::error_code ec;
  std::filesystem::current_path(m_old, ec);
}

}  // namespace kestest
