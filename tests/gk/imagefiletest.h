#pragma once
// A test fixture that writes image files into a fresh folder and loads them
// with GImage::loadfile, keeping what the loaders print.
#include <gtest/gtest.h>

#include <string>

#include "gk/gimage.h"
#include "tests/support/tempdir.h"

namespace imgtest {

class ImageFileTest : public testing::Test {
 protected:
  int Load(GImage& img, const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.write(name, bytes);
    testing::internal::CaptureStdout();
    const int r = img.loadfile(path.c_str());
    m_out = testing::internal::GetCapturedStdout();
    return r;
  }
  kestest::TempDir m_dir;
  std::string m_out;
};

}  // namespace imgtest
