#pragma once
// Shared fixture of the background body tests: the mesh fixture's recording
// supervisor and effects database, a fresh working folder for picture and
// catalogue files, a stepped game clock, and log filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gk/gameclock.h"
#include "gk/gimage.h"
#include "gk/scene/planet.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/support/tempdir.h"

namespace bodytest {

class BodyTest : public meshtest::MeshTest {
 protected:
  BodyTest() : m_in(m_dir.path()) {
    // A frozen clock reads exactly what the test sets.
    g_fixed_timestep = -1;
    g_fixed_time = 0;
    m_clock.Reset(1000);
    g_game_clock = &m_clock;
  }
  ~BodyTest() override {
    FreeSkyBoxTextures();
    g_game_clock = nullptr;
    g_fixed_timestep = m_savedTimestep;
    g_fixed_time = m_savedTime;
  }

  // A PNG of one colour; its name relative to the working folder.
  std::string WritePicture(const std::string& name, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b,
                           uint8_t a = 255) {
    std::vector<uint8_t> texels;
    for (int32_t i = 0; i < width * height; ++i) texels.insert(texels.end(), {r, g, b, a});
    EXPECT_EQ(GImage::SavePNG(m_dir.file(name).c_str(), width, height, width * 4, texels.data(), 0), 1);
    return name;
  }

  // The log lines of the named slots, in order.
  std::vector<std::string> CallsOf(const std::set<std::string>& names) const {
    std::vector<std::string> out;
    for (const std::string& line : m_gl.Calls())
      if (names.count(line.substr(0, line.find('(')))) out.push_back(line);
    return out;
  }

  // Puts the eye of the three camera views at eye.
  void SetEye(const Float3& eye) {
    const Float3 forward{0, 0, 1}, up{0, 1, 0};
    m_gl.SetLookAt(2, &eye, &forward, &up);
    m_gl.ClearCalls();
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  int64_t m_savedTimestep = g_fixed_timestep;
  int64_t m_savedTime = g_fixed_time;
  GameClock m_clock;
};

}  // namespace bodytest
