#pragma once
// The game controls on the toolkit's engine widgets: the toolkit opened on
// the tests' font and recording driver with the control classes registered,
// and a recorder that names the elements and texts a callback gets.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "iup/iup.h"
#include "iuplua5/iupcontrols.h"
#include "tests/iup/enginefixture.h"

namespace controltest {

// What the recording callback saw, one line per call.
inline std::vector<std::string> g_seen;

inline int Seen(Ihandle*, std::span<const Ivalue> args) {
  std::string line = "cb";
  for (const Ivalue& a : args) {
    line += ' ';
    if (a.kind == Ivalue::Kind::kInt) line += std::to_string(a.i);
    if (a.kind == Ivalue::Kind::kString) line += a.s ? a.s : "(null)";
    if (a.kind == Ivalue::Kind::kElement) {
      const char* name = a.e ? IupGetName(a.e) : nullptr;
      line += name ? name : "(unnamed)";
    }
  }
  g_seen.push_back(line);
  return IUP_DEFAULT;
}

class ControlTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    IupTreeOpen();
    IupTabsOpen();
    IupSboxOpen();
    IupCboxOpen();
    IupSetFunction("seen", Seen);
    g_seen.clear();
  }
};

}  // namespace controltest
