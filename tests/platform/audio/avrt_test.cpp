// "Avrt.dll" is a built-in module: its two entries resolve through the
// module loader, record what they were asked, and go when it is
// unregistered, without any file of that name being looked for.
#include <gtest/gtest.h>

#include "platform/audio/comtypes.h"
#include "platform/audio/journal.h"
#include "platform/audio/priority.h"
#include "platform/module.h"
#include "platform/threads.h"

namespace {

using SetCharacteristics = sndapi::HANDLE (*)(const char*, sndapi::DWORD*);
using RevertCharacteristics = sndapi::BOOL (*)(sndapi::HANDLE);

class AvrtThreads : public ::testing::Test {
 protected:
  void SetUp() override { plat::ClearApiJournal(); }
  void TearDown() override {
    plat::RestoreBuiltinModules();
    plat::ClearApiJournal();
  }
};

TEST_F(AvrtThreads, TheTwoEntriesResolveAndFailOnceTheModuleIsUnregistered) {
  plat::ModuleHandle avrt = plat::LoadModule("Avrt.dll");
  ASSERT_NE(avrt, nullptr) << plat::LastModuleError();
  auto set = reinterpret_cast<SetCharacteristics>(plat::FindModuleSymbol(avrt, "AvSetMmThreadCharacteristicsA"));
  auto revert = reinterpret_cast<RevertCharacteristics>(plat::FindModuleSymbol(avrt, "AvRevertMmThreadCharacteristics"));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(revert, nullptr);
  EXPECT_EQ(plat::LoadModule("AVRT.DLL"), avrt);  // one module, counted twice
  plat::FreeModule(avrt);

  // On a thread of its own: the schedule it may get is not the test's.
  plat::Thread audio;
  audio.Start([&] {
    uint32_t bad = 0;
    sndapi::DWORD index = 0;
    sndapi::HANDLE task = set("Pro Audio", &index);
    if (!task || index == 0) ++bad;
    if (revert(task) != sndapi::kTrue) ++bad;
    if (revert(nullptr) != sndapi::kFalse) ++bad;
    // An armed failure: no handle.
    plat::FailApiCall("AvSetMmThreadCharacteristicsA", 2, 1);
    if (set("Pro Audio", &index) != nullptr) ++bad;
    return bad;
  });
  EXPECT_EQ(audio.Join(), 0u);
  const auto journal = plat::ApiJournal();
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[0].name, "AvSetMmThreadCharacteristicsA");
  EXPECT_EQ(journal[0].detail, "Pro Audio");
  EXPECT_EQ(journal[1].name, "AvRevertMmThreadCharacteristics");
  EXPECT_EQ(journal[3].failedWith, 1);
  EXPECT_NE(journal[0].thread, plat::CurrentThreadId());

  EXPECT_TRUE(plat::UnregisterBuiltinModule("avrt.dll"));
  EXPECT_EQ(plat::LoadModule("Avrt.dll"), nullptr);
  // Refused by name: the loader never went looking for a file.
  EXPECT_NE(plat::LastModuleError().find("no such system library"), std::string::npos) << plat::LastModuleError();
  // The handle given out before stays usable until freed.
  EXPECT_NE(plat::FindModuleSymbol(avrt, "AvRevertMmThreadCharacteristics"), nullptr);
  EXPECT_TRUE(plat::FreeModule(avrt));
}

TEST(TimeCriticalThreads, ARequestIsRecordedAndARefusalIgnored) {
  plat::ClearApiJournal();
  plat::Thread refill;
  refill.Start([] {
    plat::SetCurrentThreadTimeCritical();  // applied or not, the thread goes on
    plat::FailApiCall("SetThreadPriority", 2, 1);
    return plat::SetCurrentThreadTimeCritical() ? 1u : 0u;
  });
  EXPECT_EQ(refill.Join(), 0u);
  EXPECT_EQ(plat::CountApiCalls("SetThreadPriority"), 2u);
  const auto journal = plat::ApiJournal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].detail, "time-critical");
  plat::ClearApiJournal();
}

}  // namespace
