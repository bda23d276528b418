#pragma once
// Fonts for the toolkit's tests: a render core over the recording driver,
// the tests' 6 x 8 bitmap font (records 12, 16 and 24, every glyph as wide as
// its advance: 9, 12, 18) or hand-written descriptions handed to the file
// layer as memory files, and a fresh font cache around each test.
#include <memory>
#include <string>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gkfont.h"
#include "tests/gk/widgets/widgettestsupport.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace widgettest {

class FontTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    FreeFontCache();
    supervisor = std::make_unique<Supervisor>();
    supervisor->SetGraphicsDriver(&gl);
    g_supervisor = supervisor.get();
  }
  void TearDown() override {
    // The fonts let go of their pages while the render core lives.
    FreeFontCache();
    for (const std::string& name : m_files) VfsRemoveFile(name.c_str());
    supervisor->SetGraphicsDriver(nullptr);
    supervisor.reset();
    g_supervisor = nullptr;
    WidgetTest::TearDown();
  }

  // The tests' bitmap font under the name (its files in lower case).
  void InstallTestFont(const std::string& name) {
    static const fontmaker::FontFiles files = fontmaker::TestFontFiles();
    ASSERT_FALSE(files.description.empty());
    InstallFile(fontmaker::DescriptionName(name), files.description);
    for (size_t i = 0; i < files.pages.size(); ++i) InstallFile(fontmaker::PageName(name, i), files.pages[i]);
  }
  // A page of width x height transparent pixels.
  void InstallPage(const std::string& name, int32_t width, int32_t height) {
    InstallFile(name, fontmaker::EncodePngRgba(width, height,
                                               std::vector<uint8_t>(static_cast<size_t>(width * height * 4), 0)));
  }
  void InstallFile(const std::string& name, const std::string& bytes) {
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    m_files.push_back(name);
  }

  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;

 private:
  std::vector<std::string> m_files;
};

// A size record of the line height whose glyphs all advance by `advance`
// and are as wide, each on page 0 with a texture rectangle naming its code.
inline FontSizeRecord UniformRecord(int16_t lineHeight, int8_t advance) {
  FontSizeRecord record;
  record.lineHeight = lineHeight;
  for (int32_t code = kFontFirstCode; code <= kFontMaxCode; ++code) {
    FontGlyph& g = record.glyphs[code - kFontFirstCode];
    g.advance = advance;
    g.width = advance;
    g.u0 = static_cast<float>(code);
    g.u1 = static_cast<float>(code) + 0.5f;
    g.v1 = 1;
  }
  return record;
}

}  // namespace widgettest
