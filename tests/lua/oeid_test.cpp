// OE.SetID and OE.GetID: the engine's local owner id as the scripts set it
// at login.
#include "lua/oeid.h"

#include <gtest/gtest.h>

#include "tests/lua/luatest.h"
#include "tests/objectengine/oefixture.h"

namespace {

class OEIdTest : public kestest::EngineTest {
 protected:
  luatest::ScriptState state;
};

// The number is cut to an integer and its low 16 bits are kept: 65548 gives 12, and -1 gives
// 65535. NaN, the infinities and 1e300 give 0.
TEST_F(OEIdTest, TheIdIsTheNumbersLow16BitsAndReadsBack) {
  struct Case {
    const char* value;
    uint16_t owner;
  };
  for (const Case& c : {Case{"7", 7}, Case{"65535", 65535}, Case{"65536 + 12", 12}, Case{"-1", 65535}, Case{"3.9", 3},
                        Case{"0/0", 0}, Case{"1e300", 0}, Case{"1/0", 0}, Case{"-1/0", 0}}) {
    SCOPED_TRACE(c.value);
    // Starting from 99 shows that SetID wrote the value in the cases that expect 0 too.
    engine.m_LocalOwner = 99;
    EXPECT_EQ(luatest::RunChunk(state.get(), std::string("OE.SetID(") + c.value + ")"), "");
    EXPECT_EQ(engine.m_LocalOwner, c.owner);
    EXPECT_EQ(luatest::Eval(state.get(), "OE.GetID()"), std::to_string(c.owner));
  }
}

TEST_F(OEIdTest, ANonNumberIsAnArgumentErrorAndChangesNothing) {
  engine.m_LocalOwner = 5;
  luatest::ExpectErrors(state.get(), {{"OE.SetID('pilot')", "number expected"}, {"OE.SetID()", "number expected"}});
  EXPECT_EQ(engine.m_LocalOwner, 5);
}

// No engine fixture is set up here, so both functions meet no engine: neither may raise an error.
TEST(OEIdWithoutEngine, SetIsIgnoredAndGetAnswersZero) {
  luatest::ScriptState state;
  EXPECT_EQ(luatest::RunChunk(state.get(), "OE.SetID(4)"), "");
  EXPECT_EQ(luatest::Eval(state.get(), "OE.GetID()"), "0");
}

}  // namespace
