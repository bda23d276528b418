// Loading the driver plug-ins of a folder and choosing the drivers, with test
// plug-ins built as real ones are (see driverplugins/).
#include "gk/supervisor/driverloader.h"
#include "kes_testpaths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/vfslibfuncs.h"
#include "include/gksounddriver.h"
#include "platform/module.h"
#include "tests/gk/supervisor/driverplugins/testdriverprobe.h"
#include "tests/support/capturedlog.h"
#include "tests/support/tempdir.h"

namespace {

using kestest::CapturedLog;
using kestest::TempDir;

// A drivers folder of copies of the test plug-ins, and a loader over it,
// with the console log captured at the loader's note level.
class DriverFolder : public testing::Test {
 protected:
  // The verbosity is a global, so the old value is saved here and put back by the destructor;
  // otherwise the setting would leak into later tests.
  DriverFolder() : m_verbosity(g_log_verbosity) { g_log_verbosity = 1; }
  ~DriverFolder() override {
    g_log_verbosity = m_verbosity;
    // Undoes the changes a test makes to the built-in module table, such as removing d3d11.dll,
    // even when an assertion ended that test early.
    plat::RestoreBuiltinModules();
  }

  // Copies the test plug-in "<plugin>.so" into the folder as file.
  std::string Install(const std::string& plugin, const std::string& file) {
    const std::string to = folder.file(file);
    // Without copy options copy_file throws if the target exists, so each file name can be
    // installed once per folder.
    std::filesystem::copy_file(std::string(KES_TEST_DRIVERS_DIR) + "/" + plugin + ".so", to);
    return to;
  }
  std::string Install(const std::string& plugin) { return Install(plugin, plugin + ".so"); }

  // What the plug-in loaded from path has seen (it must be loaded).
  static TestDriverProbe* ProbeOf(const std::string& path) {
    plat::ModuleHandle module = plat::LoadModule(path);
    EXPECT_NE(module, nullptr) << path;
    auto probe = reinterpret_cast<TestDriverProbeFunc>(plat::FindModuleSymbol(module, "KesTestDriverProbe"));
    // Gives back only the reference taken above. The call on the next line and the returned
    // pointer both reach into the library, so something else, normally the loader, must still hold
    // it.
    plat::FreeModule(module);
    return probe ? probe() : nullptr;
  }

  static bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD yields a handle only for a library already in the process, so asking does not
    // load it. A successful dlopen still adds a reference, which is why it is closed again.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library) ::dlclose(library);
    return library != nullptr;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const DriverDescriptor* d : loader.Descriptors()) names.emplace_back(d->name);
    return names;
  }

  // The chosen graphics driver's name, destroying the driver again.
  std::string ChooseGraphics(const char* name) {
    // A failed selection must also leave no descriptor behind, so that case is checked before
    // answering with an empty string. On success the object goes back through its own descriptor's
    // Destroy, because the plug-in that allocated it has to delete it.
    GKGL* driver = loader.SelectGraphicsDriver(name);
    if (!driver) {
      EXPECT_EQ(loader.GraphicsDescriptor(), nullptr);
      return "";
    }
    DriverDescriptor* d = loader.GraphicsDescriptor();
    EXPECT_NE(d, nullptr);
    d->Destroy(driver);
    return d->name;
  }

  // Works like ChooseGraphics for the sound slot. The name is copied into a string, so the result
  // does not depend on the plug-in staying loaded.
  std::string ChooseSound(const char* name) {
    GKSoundDriver* driver = loader.SelectSoundDriver(name);
    if (!driver) {
      EXPECT_EQ(loader.SoundDescriptor(), nullptr);
      return "";
    }
    DriverDescriptor* d = loader.SoundDescriptor();
    d->Destroy(driver);
    return d->name;
  }

  // The loader is declared after the folder and the log, so it is destroyed before either of them.
  TempDir folder;
  CapturedLog log;
  DriverLoader loader;

 private:
  int32_t m_verbosity;
};

TEST_F(DriverFolder, AnOldGraphicsVersionIsNotedAndNeverOffered) {
  const std::string old = Install("old");
  const std::string pair = Install("oldpair");
  Install("alpha");
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_NE(log.text.find(" NOTE: \"Old\" is not version 140.\n"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find(" NOTE: \"OldToo\" is not version 140.\n"), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "PairSpeaker"}));
  // A library left without drivers is unloaded; one with another driver stays.
  EXPECT_EQ(loader.Modules().size(), 2u);
  EXPECT_TRUE(IsLoaded(pair));
  EXPECT_EQ(ChooseGraphics(nullptr), "Alpha");  // priority 50 does not help
  EXPECT_EQ(ChooseGraphics("Old"), "Alpha");
}

TEST_F(DriverFolder, ATieOfPrioritiesKeepsTheDriverAdmittedFirst) {
  // Installation order and file name order are deliberately opposed: alpha is copied first but is
  // read second. With equal priorities, Beta can win only through the order in which the files are
  // read.
  Install("alpha", "b_alpha.so");
  Install("beta", "a_beta.so");  // read first: the folder is read by name
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(ChooseGraphics(nullptr), "Beta");
  EXPECT_EQ(ChooseGraphics("Alpha"), "Alpha");
}

TEST_F(DriverFolder, PriorityMinusHundredIsChosenOnlyByName) {
  Install("low");
  loader.LoadDriverDirectory(folder.path().c_str());
  // Null and the empty string both mean that no name was asked for, so selection goes by priority,
  // and -100 is never picked that way.
  EXPECT_EQ(ChooseGraphics(nullptr), "");
  EXPECT_EQ(ChooseGraphics(""), "");
  EXPECT_EQ(ChooseGraphics("Low"), "Low");
}

TEST_F(DriverFolder, AnUnknownNameFallsBackToPriority) {
  Install("alpha");
  Install("low");
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_EQ(ChooseGraphics("Missing"), "Alpha");
  EXPECT_EQ(ChooseGraphics("alpha"), "Alpha");  // names compare exactly, so this falls back too
}

TEST_F(DriverFolder, AnInvalidDriverIsDestroyedRemovedAndTheNextBestCreated) {
  const std::string invalid = Install("invalid");
  Install("alpha");
  // The window has to be set before a driver is selected, because it is handed to Create; the
  // probe reads 42 back below.
  loader.SetWindow(42);
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_EQ(ChooseGraphics(nullptr), "Alpha");
  TestDriverProbe* probe = ProbeOf(invalid);
  ASSERT_NE(probe, nullptr);
  // The counters live in the plug-in and start at zero when it loads. Reading 1 here therefore
  // also shows that the library stayed loaded after its descriptor was removed.
  EXPECT_EQ(probe->created, 1);
  EXPECT_EQ(probe->destroyed, 1);
  EXPECT_EQ(probe->lastWindow, 42u);
  EXPECT_EQ(Names(), std::vector<std::string>{"Alpha"});
  // Asking by name finds no descriptor any more and falls back to Alpha, so the creation count
  // stays at 1.
  EXPECT_EQ(ChooseGraphics("Invalid"), "Alpha");  // never tried again
  EXPECT_EQ(probe->created, 1);
}

TEST_F(DriverFolder, AFailedOrFaultingCreationCountsAsAFailedDriver) {
  Install("nothing");  // priority 8, Create answers null
  Install("thrower");  // priority 7, Create throws
  Install("alpha");
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_EQ(ChooseGraphics(nullptr), "Alpha");
  EXPECT_EQ(Names(), std::vector<std::string>{"Alpha"});
  // The filter decides which faults during Create count as a failed driver: a C++ exception is
  // handled, while the arithmetic codes below are passed on to the next handler.
  EXPECT_EQ(DriverCreateFilter(kCppExceptionCode), kDriverFaultHandle);
  EXPECT_EQ(DriverCreateFilter(0xC0000005), kDriverFaultHandle);
  for (uint32_t arithmetic : {0xC0000095u, 0xC0000093u, 0xC0000091u})
    EXPECT_EQ(DriverCreateFilter(arithmetic), kDriverFaultContinueSearch);
}

TEST_F(DriverFolder, SoundDriversThatFailAreSkippedLikeInvalidOnes) {
  Install("silent");   // priority 5, Create answers null
  Install("mute");     // priority 4, not valid
  Install("loud");     // priority 3, Create throws
  Install("speaker");  // priority 2
  Install("alpha");
  loader.LoadDriverDirectory(folder.path().c_str());
  // One selection walks down the priorities: silent at 5, mute at 4 and loud at 3 each fail and
  // lose their descriptors, then speaker at 2 succeeds. Alpha is passed over because of its type,
  // not as a failure, so it remains listed.
  EXPECT_EQ(ChooseSound(nullptr), "Speaker");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Speaker"}));
  EXPECT_EQ(ChooseSound("Speaker"), "Speaker");
  EXPECT_EQ(ChooseGraphics("Speaker"), "Alpha");  // a sound driver is no graphics driver
  EXPECT_EQ(ChooseSound("Alpha"), "Speaker");
}

TEST_F(DriverFolder, AFolderWithoutPlugInsLogsOnce) {
  folder.write("readme.txt", "no drivers here");
  // A directory whose name ends in .so must not be tried as a library. That would add a "Can't
  // load driver" line, and the comparison of the whole log below would fail.
  folder.write("sub.so/inner.txt", "a folder, not a library");
  loader.LoadDriverDirectory(folder.path().c_str());
  const std::string message = "Couldn't find driver directory or there were no DLLs in that directory.\n";
  EXPECT_EQ(log.text, message);
  // Captured text accumulates, so it is cleared before the missing folder is checked for the same
  // single message.
  log.text.clear();
  loader.LoadDriverDirectory(folder.file("missing").c_str());
  EXPECT_EQ(log.text, message);
  EXPECT_EQ(ChooseGraphics(nullptr), "");
  EXPECT_EQ(ChooseSound(nullptr), "");
}

TEST_F(DriverFolder, AdmittedDriversAreLoggedAndGivenTheHostRecord) {
  const std::string alpha = Install("alpha");
  const std::string speaker = Install("speaker");
  loader.LoadDriverDirectory(folder.path().c_str());
  // The text stops before the address, which differs from run to run. In "140.1" the first number
  // is the checked version and the second is the descriptor's next field.
  EXPECT_NE(log.text.find("Found driver: \"Alpha\".  Type 5, Version 140.1.  Load @0x"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("Found driver: \"Speaker\".  Type 1, Version 10.1.  Load @0x"), std::string::npos);
  EXPECT_NE(log.text.find("Instantiate address: 0x"), std::string::npos);
  TestDriverProbe* graphics = ProbeOf(alpha);
  TestDriverProbe* sound = ProbeOf(speaker);
  ASSERT_TRUE(graphics && sound);
  EXPECT_EQ(graphics->initCalls, 1);
  // Init receives the type less one: 5 becomes 4 for graphics and 1 becomes 0 for sound.
  EXPECT_EQ(graphics->lastKind, 4);
  EXPECT_EQ(sound->lastKind, 0);
  DriverHostFuncs* host = TheDriverHostFuncs();
  // Both plug-ins get the same host record, not a copy each, and its tables are the program's own.
  EXPECT_EQ(graphics->lastHost, host);
  EXPECT_EQ(sound->lastHost, host);
  EXPECT_EQ(host->ini, TheIniFuncs());
  EXPECT_EQ(host->log, TheLogFuncs());
  EXPECT_EQ(host->vfs, TheVfslibFuncs());
}

// The text "gkvc" excludes a file wherever it stands in the name, at the start or in the middle,
// and the file is never opened.
TEST_F(DriverFolder, GkvcLibrariesAreSkipped) {
  Install("alpha", "gkvc_alpha.so");
  Install("beta", "xgkvc.so");
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_TRUE(loader.Modules().empty());
  EXPECT_EQ(log.text.find("Found driver"), std::string::npos);
  EXPECT_FALSE(IsLoaded(folder.file("gkvc_alpha.so")));
}

TEST_F(DriverFolder, TheGraphicsPlugInNeedsTheDirect3DLayer) {
  // The file name alone triggers the check: this is the alpha plug-in, which loads without the
  // layer under its usual name.
  const std::string path = Install("alpha", "rastermill.so");
  ASSERT_TRUE(plat::UnregisterBuiltinModule("d3d11.dll"));
  loader.LoadDriverDirectory(folder.path().c_str());
  EXPECT_EQ(log.text, "Can't load driver " + path + " because d3d11.dll is not found.\n");
  EXPECT_FALSE(IsLoaded(path));

  log.text.clear();
  // An empty symbol list is enough, since only the module's presence is checked. The retry returns
  // 1, the number of drivers admitted.
  plat::RegisterBuiltinModule("d3d11.dll", std::vector<plat::ModuleSymbol>{});
  EXPECT_EQ(loader.LoadDriverLibrary(path.c_str()), 1);
  EXPECT_EQ(log.text.find("Can't load"), std::string::npos);
  EXPECT_EQ(ChooseGraphics(nullptr), "Alpha");
}

TEST_F(DriverFolder, LibrariesWithoutDriversContributeNothing) {
  const std::string none = Install("nodrivers");
  const std::string empty = Install("nulldrivers");
  folder.write("broken.so", "not a shared object");
  loader.LoadDriverDirectory(folder.path().c_str());
  // Three files yield no driver, but only the unreadable one is logged. The message about an empty
  // folder does not appear either, because libraries were found.
  EXPECT_EQ(log.text, "Can't load driver " + folder.file("broken.so") + "\n");
  EXPECT_TRUE(loader.Descriptors().empty());
  EXPECT_TRUE(loader.Modules().empty());
  EXPECT_TRUE(IsLoaded(none));  // kept for the run
  EXPECT_EQ(ProbeOf(none)->initCalls, 0);
  EXPECT_EQ(loader.LoadDriverLibrary(nullptr), 0);
}

TEST(DriverFolders, TwoRunsOverOneFolderChooseTheSameDriverWhateverTheListingOrder) {
  const std::string drivers = KES_TEST_DRIVERS_DIR;
  TempDir first, second;
  // The same plug-ins written in opposite orders.
  for (const char* name : {"alpha", "beta", "speaker"})
    std::filesystem::copy_file(drivers + "/" + name + ".so", first.file(name + std::string(".so")));
  for (const char* name : {"speaker", "beta", "alpha"})
    std::filesystem::copy_file(drivers + "/" + name + ".so", second.file(name + std::string(".so")));
  std::vector<std::string> chosen;
  for (const TempDir* dir : {&first, &second}) {
    // A new loader for each folder keeps the first run's descriptors out of the second. Alpha and
    // Beta tie on priority, so only reading the files by name makes both runs agree.
    DriverLoader loader;
    loader.LoadDriverDirectory(dir->path().c_str());
    GKGL* driver = loader.SelectGraphicsDriver(nullptr);
    ASSERT_NE(driver, nullptr);
    chosen.emplace_back(loader.GraphicsDescriptor()->name);
    loader.GraphicsDescriptor()->Destroy(driver);
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"Alpha", "Alpha"}));
}

TEST(DriverFolders, TheProgramsFolderIsBesideTheExecutable) {
  EXPECT_EQ(DriverDirectory(), plat::ProgramDirectory() + "/drivers64");
}

TEST(DriverRegistration, TheExpectedVersionFollowsTheType) {
  // The lambda is passed as a plain function pointer and so cannot capture; static storage lets it
  // record the calls anyway.
  static int inits = 0;
  static int32_t kinds[4];
  auto init = [](DriverHostFuncs*, int32_t kind) { kinds[inits++] = kind; };
  DriverDescriptor graphics{"G", 140, 0, 5, 1, nullptr, nullptr, init};
  DriverDescriptor sound{"S", 10, 0, 1, 1, nullptr, nullptr, init};
  // Types other than graphics and sound must carry version 0, so this one is admitted and the
  // next, with version 1, is refused.
  DriverDescriptor other{"O", 0, 0, 3, 1, nullptr, nullptr, init};
  DriverDescriptor otherVersioned{"V", 1, 0, 3, 1, nullptr, nullptr, init};
  DriverDescriptor soundOld{"T", 140, 0, 1, 1, nullptr, nullptr, init};
  DriverDescriptor noName{nullptr, 10, 0, 1, 1, nullptr, nullptr, nullptr};
  DriverDescriptor* list[] = {&graphics, &sound, &other, &otherVersioned, &soundOld, &noName, nullptr};
  CapturedLog log;
  DriverLoader loader;
  EXPECT_EQ(loader.RegisterDrivers(nullptr, nullptr), 0);
  // Admitted are G, S, O and the nameless driver. V and T carry the wrong version for their type.
  // Only three Init calls follow, because the nameless driver has none and a null Init is skipped.
  EXPECT_EQ(loader.RegisterDrivers(list, nullptr), 4);
  EXPECT_EQ(inits, 3);
  EXPECT_EQ(kinds[0], 4);
  EXPECT_EQ(kinds[1], 0);
  EXPECT_EQ(kinds[2], 2);
  EXPECT_EQ(loader.Descriptors().size(), 4u);
  // A driver whose Create is missing fails like one whose Create answers null.
  EXPECT_EQ(loader.SelectGraphicsDriver("G"), nullptr);
  // Both sound drivers, S and the nameless one, lack Create, so this one call tries and removes
  // both. O is neither graphics nor sound, is never tried, and is all that remains.
  EXPECT_EQ(loader.SelectSoundDriver(nullptr), nullptr);
  EXPECT_EQ(loader.Descriptors(), std::vector<DriverDescriptor*>{&other});
}

}  // namespace
