#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <string>

namespace kestest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const;
  // Writes a file (creating its folders) and returns its full path.
  std::string write(const std::string& relative, const std::string& content) const;

 private:
  std::string m_path;
};

// Runs the test body with the working directory switched to a folder.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& path);
  ~ScopedChdir();

 private:
  std::string m_old;
};

}  // namespace kestest
