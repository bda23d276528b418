/*
 * Tests loading modules by name, where a name may stand for a registered table of symbols, a
 * registered path to a shared object, or a shared object found by the system. A successful load
 * adds a reference that FreeModule must give back, and symbols are looked up through the handle.
 * The registry of built-in names is shared by the whole process, so the fixture restores it after
 * each test. The plug-in tests then call exported functions to show that a loaded module works on
 * the program's own windows, queue and cursor.
 */
#include "platform/module.h"
#include "kes_testpaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cursor.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"
#include "windowfixture.h"

namespace {

using namespace plat;

int Answer() { return 42; }

class ModuleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Tests here add names and also remove "d3d11.dll"; without this the next test would start
    // with a changed registry.
    RestoreBuiltinModules();
    ::unsetenv("KES_TEST_PLUGIN_UNUSABLE");
  }
};

TEST_F(ModuleTest, ABuiltinTableResolvesItsSymbolUntilUnregistered) {
  RegisterBuiltinModule("KesTable.dll", {{"Answer", reinterpret_cast<void*>(&Answer)}});
  ModuleHandle first = LoadModule("kestable.DLL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FindModuleSymbol(first, "Answer"), reinterpret_cast<void*>(&Answer));
  EXPECT_EQ(FindModuleSymbol(first, "answer"), nullptr);  // symbols are matched exactly
  ModuleHandle second = LoadModule("KESTABLE.dll");
  EXPECT_EQ(second, first);  // loaded once, counted twice

  EXPECT_TRUE(UnregisterBuiltinModule("kestable.dll"));
  EXPECT_FALSE(UnregisterBuiltinModule("kestable.dll"));
  // The table is still loaded through first and second, yet a new load by name must fail once the
  // name is unregistered.
  EXPECT_EQ(LoadModule("KesTable.dll"), nullptr);
  EXPECT_NE(LastModuleError(), "");
  // Handles given out before stay usable until their last reference goes.
  EXPECT_EQ(FindModuleSymbol(first, "Answer"), reinterpret_cast<void*>(&Answer));
  // Two loads gave two references, so two frees succeed, the third is refused and the handle then
  // resolves nothing.
  EXPECT_TRUE(FreeModule(first));
  EXPECT_TRUE(FreeModule(second));
  EXPECT_FALSE(FreeModule(first));
  EXPECT_EQ(FindModuleSymbol(first, "Answer"), nullptr);
}

TEST_F(ModuleTest, Direct3DNamesStandForTheLayerBesideThePlatformLibrary) {
  const std::string layer = PlatformLibraryDirectory() + "/libkd3d11.so";
  ModuleHandle d3d = LoadModule("D3D11.dll");
  ModuleHandle dxgi = LoadModule("dxgi.DLL");
  // The layer may be absent from a build, so both outcomes are tested. Without the file, both
  // names fail to load.
  if (!FileExists(layer)) {
    EXPECT_EQ(d3d, nullptr);
    EXPECT_EQ(dxgi, nullptr);
    // The error describes the latest failed load, which was dxgi, in the spelling the caller used.
    EXPECT_NE(LastModuleError().find("dxgi.DLL"), std::string::npos);
  } else {
    // The comparison also holds if the layer is present but refuses to load, since the handles are
    // then null alike.
    EXPECT_EQ(d3d, dxgi);  // one shared object under both names
    ModuleHandle direct = LoadModule(layer);
    EXPECT_EQ(direct, d3d);
    FreeModule(direct);
  }
  FreeModule(d3d);
  FreeModule(dxgi);
  // Unregistered, the name is not found even where the layer exists.
  ASSERT_TRUE(UnregisterBuiltinModule("d3d11.dll"));
  EXPECT_EQ(LoadModule("d3d11.dll"), nullptr);
}

TEST_F(ModuleTest, ASharedObjectThatRefusesCountsAsNotFound) {
  // Registers a path under the name instead of a symbol table. The plug-in's KesModuleUsable reads
  // the environment variable set on the next line and answers 0 while it starts with '1'.
  RegisterBuiltinModule("kesplugin.dll", KES_TEST_PLUGIN);
  ::setenv("KES_TEST_PLUGIN_UNUSABLE", "1", 1);
  EXPECT_EQ(LoadModule("kesplugin.dll"), nullptr);
  EXPECT_NE(LastModuleError().find("not usable"), std::string::npos);
  ::unsetenv("KES_TEST_PLUGIN_UNUSABLE");
  // With the variable gone the same name loads, so an earlier refusal is not remembered.
  ModuleHandle plugin = LoadModule("KesPlugin.dll");
  ASSERT_NE(plugin, nullptr) << LastModuleError();
  EXPECT_NE(FindModuleSymbol(plugin, "PluginSeesWindow"), nullptr);
  EXPECT_EQ(FindModuleSymbol(plugin, "NoSuchExport"), nullptr);
  // Asked once: while it stays loaded, loading it again gives the same module.
  ::setenv("KES_TEST_PLUGIN_UNUSABLE", "1", 1);
  EXPECT_EQ(LoadModule("kesplugin.dll"), plugin);
  // Two successful loads are outstanding here; the refused one added no reference.
  EXPECT_TRUE(FreeModule(plugin));
  EXPECT_TRUE(FreeModule(plugin));
}

TEST_F(ModuleTest, OtherNamesAreSharedObjects) {
  EXPECT_EQ(LoadModule("/nonexistent/libnothing.so"), nullptr);
  EXPECT_NE(LastModuleError().find("libnothing"), std::string::npos);
  EXPECT_EQ(LoadModule(""), nullptr);
  // This name is not registered, so it is looked up as a shared object of the system.
  ModuleHandle libm = LoadModule("libm.so.6");
  ASSERT_NE(libm, nullptr) << LastModuleError();
  EXPECT_NE(FindModuleSymbol(libm, "cos"), nullptr);
  EXPECT_TRUE(FreeModule(libm));
}

TEST_F(ModuleTest, FoldersAreThoseOfTheProgramAndThePlatformLibrary) {
  const std::string program = ProgramDirectory();
  {
    kestest::TempDir elsewhere;
    // Locals end in reverse order, so this one is undone before the temporary directory goes out
    // of scope.
    kestest::ScopedChdir chdir(elsewhere.path());
    EXPECT_EQ(ProgramDirectory(), program);  // not the working directory
  }
  EXPECT_TRUE(FileExists(program + "/test_platform"));
  EXPECT_TRUE(FileExists(PlatformLibraryDirectory() + "/libkplatform.so"));
}

// The plug-in links the same libkplatform.so, so it sees this program's
// windows, queues and cursor.
class PluginTest : public wintest::WindowFixture {};

TEST_F(PluginTest, APluginSharesTheProgramsWindowsQueuesAndCursor) {
  ModuleHandle plugin = LoadModule(KES_TEST_PLUGIN);
  ASSERT_NE(plugin, nullptr) << LastModuleError();
  // The casts are unchecked, so these four signatures must be kept equal to the exports in
  // testplugin.cpp.
  auto sees = reinterpret_cast<int (*)(uintptr_t)>(FindModuleSymbol(plugin, "PluginSeesWindow"));
  auto post = reinterpret_cast<int (*)(uintptr_t, uint32_t, uintptr_t)>(FindModuleSymbol(plugin, "PluginPost"));
  auto send = reinterpret_cast<intptr_t (*)(uintptr_t, uint32_t, uintptr_t)>(FindModuleSymbol(plugin, "PluginSend"));
  auto cursor = reinterpret_cast<void (*)(int32_t*, int32_t*)>(FindModuleSymbol(plugin, "PluginCursor"));
  ASSERT_TRUE(sees && post && send && cursor);

  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  Pump();
  EXPECT_EQ(sees(w), 1);
  // Only one window was created, so the next handle value must not name one.
  EXPECT_EQ(sees(w + 1), 0);
  ASSERT_EQ(post(w, WM_USER + 3, 0x5A), 1);
  Message m;
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.window, w);
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_EQ(m.wParam, 0x5Au);
  // The plug-in calls from this same thread, which owns the window, so the send is answered
  // without pumping: 8 doubled is 16.
  EXPECT_EQ(send(w, wintest::kDoubleIt, 8), 16);
  SetCursorPosition(321, 123);
  int32_t x = 0;
  int32_t y = 0;
  cursor(&x, &y);
  EXPECT_EQ(x, 321);
  EXPECT_EQ(y, 123);
  // Freed last, because the four function pointers point into the plug-in.
  EXPECT_TRUE(FreeModule(plugin));
}

}  // namespace
