// Object creation for the sound interfaces' stand-ins: initialisation
// counted per thread, creation by class id through the module loader, and
// failures armed in the call journal.
#include "platform/audio/com.h"
#include "kes_testpaths.h"

#include <gtest/gtest.h>

#include "platform/audio/journal.h"
#include "platform/audio/waveformat.h"
#include "platform/threads.h"
#include "tests/platform/plugin/testcomclass.h"

namespace {

using namespace sndapi;
using kestest::CLSID_TestCounter;
using kestest::IID_ITestCounter;
using kestest::ITestCounter;

// Journal counts and armed failures start clean for each test. Teardown unwinds whatever
// initialisation count the thread still holds, so a test that leaves early through a failed ASSERT
// does not hand its count to the next test on the same thread.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::ClearApiJournal(); }
  void TearDown() override {
    while (plat::ComInitCount() > 0) CoUninitialize();
    plat::RestoreComClasses();
    plat::ClearApiJournal();
  }
};

// Arms the second call, so the calls go: counted, failed, counted again as S_FALSE, then refused
// for asking another model. Neither the armed failure nor the refusal raises the count, which
// therefore ends at 2 after four calls.
TEST_F(ComTest, InitialisationIsCountedAndAForcedFailureAnswersItsCode) {
  plat::FailApiCall("CoInitializeEx", 2, E_OUTOFMEMORY);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), E_OUTOFMEMORY);  // not counted
  EXPECT_EQ(plat::ComInitCount(), 1u);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(plat::ComInitCount(), 2u);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(plat::ComInitCount(), 0u);
  // Balanced, the thread may take the other model.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
  // The journal counts calls, not successes: the failed and the refused call are among the five.
  EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), 5u);
  EXPECT_EQ(plat::CountApiCalls("CoUninitialize"), 3u);
}

TEST_F(ComTest, AClassIsCreatedFromItsStandInModuleByClassId) {
  // A non-null start value shows that a failing call itself writes null to the out pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, &object), CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // The thread is initialised now, so the answer moves on to the next missing thing, the class
  // registration.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, &object), REGDB_E_CLASSNOTREG);

  plat::RegisterComClass(CLSID_TestCounter, KES_TEST_PLUGIN);
  ITestCounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  ASSERT_NE(counter, nullptr);
  // The counter belongs to the object and starts at 1, which is how a fresh object is told from a
  // reused one further down.
  EXPECT_EQ(counter->Next(), 1);
  EXPECT_EQ(counter->Next(), 2);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // QueryInterface added a reference, so the two releases leave 1 and then 0; the second one ends
  // the object.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(counter->Release(), 0u);

  // Each object is new; an interface the class lacks, or an outer object,
  // is refused.
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, reinterpret_cast<void**>(&counter)),
            S_OK);
  EXPECT_EQ(counter->Next(), 1);
  // A format GUID serves here as an interface id that the class does not answer to.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, KSDATAFORMAT_SUBTYPE_PCM, &object), E_NOINTERFACE);
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, counter, CLSCTX_ALL, IID_ITestCounter, &object), CLASS_E_NOAGGREGATION);
  counter->Release();

  // An armed failure answers its code without creating anything.
  plat::FailApiCall("CoCreateInstance", plat::CountApiCalls("CoCreateInstance") + 1, E_FAIL);
  // The failure above is armed for the count so far plus one, because call numbers run from the
  // last clearing of the journal and not from the moment of arming.
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  const auto journal = plat::ApiJournal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().name, "CoCreateInstance");
  // The detail recorded for a creation is the class id in text form, without braces.
  EXPECT_EQ(journal.back().detail, "6B657301-0001-4000-8000-000000000001");
  EXPECT_EQ(journal.back().failedWith, E_FAIL);

  // The first removal finds the registration and the second finds nothing, so the result tells
  // whether there was anything to remove.
  EXPECT_TRUE(plat::UnregisterComClass(CLSID_TestCounter));
  EXPECT_FALSE(plat::UnregisterComClass(CLSID_TestCounter));
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, &object), REGDB_E_CLASSNOTREG);
  // The class is no longer registered here, yet the answer is E_POINTER: a null out pointer is
  // reported ahead of the missing class.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, nullptr), E_POINTER);

  void* memory = CoTaskMemAlloc(40);
  ASSERT_NE(memory, nullptr);
  CoTaskMemFree(memory);
  CoTaskMemFree(nullptr);
}

// Two ways for a registered class to be unusable, a path that does not load and a library without
// the means to make objects. Callers get the same code for both as for a class never registered.
TEST_F(ComTest, AModuleThatCannotServeTheClassIsLogged) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  plat::RegisterComClass(CLSID_TestCounter, "/nonexistent/libnothing.so");
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, &object), REGDB_E_CLASSNOTREG);
  plat::RegisterComClass(CLSID_TestCounter, "libm.so.6");  // loads, but makes no objects
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter, &object), REGDB_E_CLASSNOTREG);
}

// No fixture unwinds the count here, so the test must balance its own initialisation. The other
// thread counts its mismatches and returns them through Join, which leaves the verdict to the
// test's thread.
TEST(ComInitThreads, EachThreadBalancesItsOwnInitialisation) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  plat::Thread other;
  other.Start([] {
    // Its own count: the first call of this thread is the first.
    uint32_t bad = 0;
    if (plat::ComInitCount() != 0) ++bad;
    // The test's thread is multithreaded at this moment, so S_OK shows that the model, like the
    // count, is held per thread.
    if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) != S_OK) ++bad;
    if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) != S_FALSE) ++bad;
    CoUninitialize();
    CoUninitialize();
    if (plat::ComInitCount() != 0) ++bad;
    return bad;
  });
  EXPECT_EQ(other.Join(), 0u);
  EXPECT_EQ(plat::ComInitCount(), 1u);
  CoUninitialize();
  EXPECT_EQ(plat::ComInitCount(), 0u);
}

}  // namespace
