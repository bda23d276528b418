#pragma once
// The program's script state with the sample tree's toolkit scripts
// (SampleScriptTest), for tests that make, show and destroy elements by
// script calls with frames drawn between the steps. GameLog keeps the
// logged lines in the script's table "lines".
#include <gtest/gtest.h>

#include "client/base/luaevents.h"
#include "tests/client/samplescripttest.h"

namespace clienttest {

class ElementScriptTest : public SampleScriptTest {
 protected:
  ElementScriptTest() { EXPECT_EQ(Run("lines = {} function GameLog(text) lines[#lines + 1] = text end"), ""); }

  // One frame as the game draws it (the dialogs included), then the frame's
  // script step, where logged lines reach GameLog.
  void Frame() {
    ASSERT_EQ(Run("gkinterface.GKRenderFrame(0.016)"), "");
    CallOnIdle(0.016f);
  }
};

}  // namespace clienttest
