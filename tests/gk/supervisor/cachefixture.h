#pragma once
// A supervisor around a recording driver, without loader or window, in a
// fresh working folder, for the tests of the material, texture and image
// caches and of the reload after a device reset; with picture files made on
// the spot and a loading screen that records its ticks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "gk/progressticker.h"
#include "gk/supervisor/supervisor.h"
#include "platform/headless.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace supervisortest {

// A loading screen that keeps every tick as "file:line" and answers from a
// list (1 once the list is used up).
class RecordingTicker : public ProgressTickerBase {
 public:
  int Tick(const char* file, int line) override {
    ticks.push_back(std::string(file ? file : "null") + ":" + std::to_string(line));
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<std::string> ticks;
  std::vector<int> answers;
};

// Makes a ticker current for a scope.
class CurrentTicker {
 public:
  explicit CurrentTicker(ProgressTickerBase* ticker) : m_previous(g_current_ticker) { g_current_ticker = ticker; }
  ~CurrentTicker() { g_current_ticker = m_previous; }
  CurrentTicker(const CurrentTicker&) = delete;
  CurrentTicker& operator=(const CurrentTicker&) = delete;

 private:
  ProgressTickerBase* m_previous;
};

class CacheTest : public testing::Test {
 protected:
  CacheTest() : in(dir.path()) { plat::UseHeadlessBackend(); }

  // The supervisor with the recorder as its driver; config.ini first, when
  // given.
  void Make(const std::string& config = "") {
    if (!config.empty()) dir.write("config.ini", config);
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&gl);
    gl.ClearCalls();
  }

  // A PNG file of width x height texels of one colour; its path relative to
  // the working folder.
  std::string WritePicture(const std::string& name, int32_t width = 2, int32_t height = 2, uint8_t shade = 128) {
    std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, shade);
    EXPECT_EQ(GImage::SavePNG(dir.file(name).c_str(), width, height, width * 4, texels.data(), 0), 1);
    return name;
  }

  // An image in memory of width x height.
  static void FillImage(GImage& image, int32_t width, int32_t height) {
    image.Free();
    image.bitsPerPixel = 32;
    image.shift = 2;
    image.width = width;
    image.height = height;
    image.format = GIMAGE_8888;
    image.ptr = std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4);
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;  // outlives the supervisor
  std::unique_ptr<Supervisor> supervisor;
};

}  // namespace supervisortest
