#pragma once
// The generated test font installed as the default font, for the targets that
// lay out or draw text; the inputs never touch the file layer, so it stays.
#include "gk/vfs.h"
#include "gk/widgets/gkfont.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace kesfuzz {

inline void InstallDefaultTestFont() {
  const fontmaker::FontFiles files = fontmaker::TestFontFiles();
  VfsAddMemoryFile(fontmaker::DescriptionName("default").c_str(), files.description.data(), files.description.size());
  for (size_t i = 0; i < files.pages.size(); ++i)
    VfsAddMemoryFile(fontmaker::PageName("default", i).c_str(), files.pages[i].data(), files.pages[i].size());
  GetDefaultFont();
}

}  // namespace kesfuzz
