#pragma once
// A render supervisor over the plug-in's driver, for the pixel checks of the
// engine's passes. Its folder is the working directory while a test runs:
// fixtures write their shader bundles and scripts there, then MakeSupervisor.
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {

class SupervisorPixelTest : public MaterialTest {
 protected:
  SupervisorPixelTest() : m_in(m_dir.path()) {}

  void MakeSupervisor() {
    m_supervisor = std::make_unique<Supervisor>(m_dir.file("drivers64"));
    m_supervisor->SetGraphicsDriver(m_d);
  }
  void TearDown() override {
    m_supervisor.reset();
    MaterialTest::TearDown();
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  std::unique_ptr<Supervisor> m_supervisor;
};

}  // namespace rmtest
