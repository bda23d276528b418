#pragma once
// The world the toolkit's benchmarks draw in: the render core on the
// recording test driver, the test font among the memory files (which keep
// copies of their bytes), the toolkit open. Made once, at the first call,
// it lives to the process's end.
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkfont.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace kesbench {

struct ToolkitWorld {
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
  ToolkitWorld() {
    const fontmaker::FontFiles font = fontmaker::TestFontFiles();
    const std::string& description = font.description;
    VfsAddMemoryFile(fontmaker::DescriptionName(kPreferredFontName).c_str(), description.data(), description.size());
    for (size_t i = 0; i < font.pages.size(); ++i) {
      const std::string& page = font.pages[i];
      VfsAddMemoryFile(fontmaker::PageName(kPreferredFontName, i).c_str(), page.data(), page.size());
    }
    supervisor = std::make_unique<Supervisor>();
    supervisor->SetGraphicsDriver(&gl);
    g_supervisor = supervisor.get();
    CreateDialogLists();
    koCreateMaps();
    koInstallNative(&koEngineNative());
    IupOpen();
  }
};

inline ToolkitWorld& TheToolkitWorld() {
  static ToolkitWorld* world = new ToolkitWorld;
  return *world;
}

}  // namespace kesbench
