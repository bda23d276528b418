// Line breaking for word wrap, measured widths, and the quad batches glyphs
// are collected in.
#include <algorithm>
#include <cstring>

#include "gk/widgets/quadbatch.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

// Every glyph advances 12 at height 16, so a tab stop is 48.
class LineBreakTest : public ::testing::Test {
 protected:
  // fs keeps a pointer to the record member rather than to the temporary, so a test can edit
  // record in place and the next call on fs sees it.
  LineBreakTest() : record(UniformRecord(16, 12)) {
    fs.record = &record;
    fs.scale = 1;
    fs.snap = 1;
  }
  FontSizeRecord record;
  FontScale fs;
};

TEST_F(LineBreakTest, LinesEndAtSpacesHyphensOrInsideAWordThatDoesNotFit) {
  // The literals are split because \x swallows every hex digit that follows, so the f, 8 and 0
  // would otherwise join the escape.
  const std::string colour = "\x7f" "ff8000";
  const std::string restore = "\x7f" "o";
  struct Case {
    std::string text;
    float maximum;
    bool skip;
    int32_t start, end;
    float width;
    // escapeIndex is -1 when no complete escape is met. In the row with two colours, these start
    // at bytes 2 and 11 and the restore at 19, yet 2 is expected; the width counts only the five
    // letters, 5 x 12 = 60.
    int32_t escapeIndex, escapeState, spaces;
  } cases[] = {
      {"hello world", 60, false, 0, 5, 60, -1, 0, 1},  // spaces met, also past the end
      {" world", 60, true, 1, 6, 60, -1, 0, 0},  // the next line, its space skipped
      {"abcdefghij", 60, false, 0, 5, 60, -1, 0, 0},
      {"abc", 4, false, 0, 1, 12, -1, 0, 0},  // a glyph wider than the line still takes one
      {"ab-cd", 48, false, 0, 3, 36, -1, 0, 0},
      {"ab -cd", 48, false, 0, 2, 24, -1, 0, 1},
      {"a\nbc", 600, false, 0, 2, 12, -1, 0, 0},
      {"a\r\rb", 600, false, 0, 4, 24, -1, 0, 0},
      {"a\tb", 600, false, 0, 3, 60, -1, 0, 0},
      {"a b  c", 600, false, 0, 6, 72, -1, 0, 3},
      {colour + "abc", 36, false, 0, 10, 36, 0, 7, 0},  // the escape adds no width
      {"ab" + colour + "cd" + colour + "e" + restore, 600, false, 0, 21, 60, 2, 2, 0},
      {"ab\x7f", 600, false, 0, 3, 24, -1, 0, 0},  // too close to the end: passed alone
      {"   ", 600, true, 3, 3, 0, -1, 0, 0},
  };
  // The limit is inclusive: "hello" is exactly 60 wide and fits in 60. In "ab-cd" at 48 the c
  // would still fit but the d does not, so the line falls back to just after the hyphen, end 3 and
  // width 36. A newline is counted in end but not in width, and a tab moves 12 on to 48 before b
  // makes it 60.
  for (const Case& c : cases) {
    const LineBreak lb = fs.FindLineBreak(c.text.data(), static_cast<int32_t>(c.text.size()), c.maximum, c.skip);
    EXPECT_EQ((std::vector<int32_t>{lb.start, lb.end, lb.escapeIndex, lb.escapeState, lb.spaces}),
              (std::vector<int32_t>{c.start, c.end, c.escapeIndex, c.escapeState, c.spaces}))
        << c.text;
    // Exact comparison works because the widths are small whole numbers, which a float holds
    // without rounding.
    EXPECT_EQ(lb.width, c.width) << c.text;
  }
}

TEST_F(LineBreakTest, WidthsCountEveryByteAndTabsUseTheAdvanceOfA) {
  // The escape byte, its digits and the tab are counted like letters here: 5 bytes x 12 = 60.
  EXPECT_EQ(fs.RawWidth("a\x7f" "ff\t", 5), 60);
  EXPECT_EQ(fs.TabWidth(), 48);
  EXPECT_EQ(fs.NextTabStop(0), 48);
  EXPECT_EQ(fs.NextTabStop(47.99f), 48);
  // A position already on a stop moves on to the next one, so a tab there still has width.
  EXPECT_EQ(fs.NextTabStop(48), 96);
  // A record whose "A" is missing takes glyph 127's advance; one without
  // advances has no tab stops at all.
  record.lastCode = 64;
  // "A" is code 65, one past the new lastCode, so a tab becomes 4 x 5 = 20. Codes 200 and 10 lie
  // outside the record on either side and take the same advance.
  record.glyphs[127 - 32].advance = 5;
  EXPECT_EQ(fs.TabWidth(), 20);
  EXPECT_EQ(fs.Advance(200), 5);
  EXPECT_EQ(fs.Advance(10), 5);
  const FontSizeRecord empty = UniformRecord(16, 0);
  fs.record = &empty;
  EXPECT_EQ(fs.NextTabStop(30), 30);
  // With zero advances nothing exceeds even a maximum of 0, so all three bytes stay on one line.
  const LineBreak lb = fs.FindLineBreak("a\tb", 3, 0, false);
  EXPECT_EQ(lb.end, 3);
}

class QuadBatchTest : public ::testing::Test {
 protected:
  QuadBatchTest() {
    const float clip[4] = {0, 0, 1920, 1080};
    std::memcpy(batch.m_clip, clip, sizeof clip);
    page.width = page.height = 64;
    other.width = other.height = 64;
  }
  QuadBatch batch;
  SuperTexture page, other;
  const float white[4] = {1, 1, 1, 1};
};

TEST_F(QuadBatchTest, AFullBatchHolds16383QuadsAndTheNextStartsAnother) {
  int added = 0;
  // The left edge stays within 0 to 1899 and the right edge within 1907, inside the 1920 clip, so
  // no quad is dropped and the count must reach 20000.
  for (int i = 0; i < 20000; ++i)
    added += batch.AddQuad(i % 1900, 10, i % 1900 + 8, 26, 0, 0, 1, 1, white, batch.BatchFor(&page));
  EXPECT_EQ(added, 20000);
  ASSERT_EQ(batch.m_batches.size(), 2u);
  const TextBatch& first = batch.m_batches[0];
  EXPECT_EQ(first.VertexCount(), 16383u * 4);
  EXPECT_EQ(first.indices.size(), 16383u * 6);
  // 16383 quads use 65532 vertices, so the highest index still fits in 16 bits. The other 3617
  // quads go to the second batch, though the texture is the same.
  EXPECT_EQ(*std::max_element(first.indices.begin(), first.indices.end()), 65531);
  EXPECT_EQ(batch.m_batches[1].VertexCount(), (20000u - 16383u) * 4);
  EXPECT_EQ(page.references, 3) << "its own and one per batch";
  batch.m_batches.Release();
  EXPECT_EQ(page.references, 3) << "without a render core the records are left alone";
}

TEST_F(QuadBatchTest, TransparentAndClippedAwayQuadsAddNothing) {
  const float clear[4] = {1, 1, 1, 0};
  TextBatch* b = batch.BatchFor(&page);
  EXPECT_FALSE(batch.AddQuad(0, 0, 8, 8, 0, 0, 1, 1, clear, b));
  EXPECT_FALSE(batch.AddQuad(2000, 0, 2010, 8, 0, 0, 1, 1, white, b));
  EXPECT_FALSE(batch.AddQuad(0, -20, 8, -10, 0, 0, 1, 1, white, b));
  EXPECT_FALSE(batch.AddQuad(0, 0, 8, 8, 0, 0, 1, 1, white, nullptr));
  EXPECT_EQ(batch.VertexCount(), 0u);
  // Partly inside: cut, with the texture rectangle cut alike.
  ASSERT_TRUE(batch.AddQuad(-4, 0, 4, 8, 0, 0, 1, 1, white, b));
  // The quad spans x -4 to 4 and is cut at 0, losing half its width, so u starts at 0.5. Corners
  // run top-left, top-right, bottom-right, bottom-left, with z 0.
  EXPECT_EQ(b->positions, (std::vector<float>{0, 0, 0, 4, 0, 0, 4, 8, 0, 0, 8, 0}));
  EXPECT_EQ(b->texcoords, (std::vector<float>{0.5f, 0, 1, 0, 1, 1, 0.5f, 1}));
  EXPECT_EQ(b->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(b->colours.size(), 16u);
  // A change of texture starts a batch; a cleared list reuses its batches.
  batch.AddQuad(0, 0, 8, 8, 0, 0, 1, 1, white, batch.BatchFor(&other));
  // Going back to page opens a third batch instead of refilling the first, which keeps the quads
  // in the order they were added.
  batch.AddQuad(0, 0, 8, 8, 0, 0, 1, 1, white, batch.BatchFor(&page));
  EXPECT_EQ(batch.m_batches.size(), 3u);
  const TextBatch* firstBatch = &batch.m_batches[0];
  batch.m_batches.Clear();
  EXPECT_EQ(batch.m_batches.size(), 0u);
  // The same address shows that Clear keeps the record; BatchFor then gives it the new texture and
  // no vertices.
  EXPECT_EQ(batch.BatchFor(&other), firstBatch);
  EXPECT_EQ(firstBatch->Texture(), &other);
  EXPECT_EQ(firstBatch->VertexCount(), 0u);
}

TEST_F(QuadBatchTest, DrawingPreparesOnceAndLeavesTheDriverWithoutAMaterial) {
  kestest::RecordingGKGL gl;
  batch.AddQuad(0, 0, 8, 8, 0, 0, 1, 1, white, batch.BatchFor(&page));
  batch.BatchFor(&other);  // empty: not drawn
  batch.Draw(&gl);
  std::vector<std::string> slots;
  for (const std::string& call : gl.Calls()) slots.push_back(call.substr(0, call.find('(')));
  EXPECT_EQ(slots, (std::vector<std::string>{"SetMaterial", "DrawPrimitive", "SetMaterial"}));
  EXPECT_EQ(gl.Calls().back(), "SetMaterial(null)");
  const TextBatch& b = batch.m_batches[0];
  EXPECT_TRUE(b.prepared);
  EXPECT_EQ(b.primitive.type, kPrimIndexedTriangleList | kPrimScreenSpace);
  EXPECT_EQ(b.primitive.count, 4);
  EXPECT_EQ(b.primitive.indexCount, 6);
  // The primitive points into its own batch, so a prepared batch that was copied or moved would
  // still refer to the material at the old address.
  EXPECT_EQ(b.primitive.material, &b.material);
  EXPECT_EQ(b.material.flags, 45u);
  EXPECT_EQ(b.material.textures[kTextureBase], &page);
  // Nothing to draw: no call at all.
  gl.ClearCalls();
  QuadBatch empty;
  empty.Draw(&gl);
  EXPECT_TRUE(gl.Calls().empty());
}

}  // namespace
}  // namespace widgettest
