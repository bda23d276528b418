// Buffer objects: the input element lists of vertex format codes, creation,
// locking and freeing.
#include <string>

#include "tests/drivers64/rastermill/materialfixture.h"

namespace rmtest {
namespace {

using rastermill::BuildInputElements;
using rastermill::InputElementList;

// One row of the expected list. The input slot and slot class are not stored here because the test
// checks the same two values for every element.
struct ExpectedElement {
  const char* semantic;
  UINT index;
  DXGI_FORMAT format;
  UINT offset;
};

// The elements must be packed without padding, so each offset is the sum of the sizes before it
// and the total size is the last offset plus the last element. For 0x152 that is 12 + 12 + 4 + 8 =
// 36 bytes. 0x252 differs only in asking for a second texture set, which starts at 36 and brings
// the total to 44.
TEST(InputElements, FormatCodesGiveTheirElementsInOrderAndPacked) {
  const struct {
    uint32_t format;
    std::vector<ExpectedElement> elements;
    uint32_t size;
  } cases[] = {
      {0x152,
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 12},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 24},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 28}},
       36},
      {0x252,
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 12},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 24},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 28},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 36}},
       44},
      {0x1e,
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0},
        {"B", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 12},
        {"B1", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 28},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 32}},
       44},
      // Position with four floats, point size, both colours; set sizes 1 (3
      // floats) and 3 (1 float).
      {0x2e4 | (1u << 16) | (3u << 18),
       {{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0},
        {"POINTSIZE", 0, DXGI_FORMAT_R32_FLOAT, 16},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 20},
        {"SPECULAR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 24},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32_FLOAT, 28},
        {"TEXCOORD", 1, DXGI_FORMAT_R32_FLOAT, 40}},
       44},
      {0x6, {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0}, {"B", 0, DXGI_FORMAT_R32_FLOAT, 12}}, 16},
      {0x0, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "format 0x" << c.format);
    InputElementList list;
    // Starts at a value no case expects, so the empty format has to write its 0 rather than leave
    // the variable alone.
    uint32_t size = 99;
    ASSERT_TRUE(BuildInputElements(c.format, list, &size));
    EXPECT_EQ(size, c.size);
    for (size_t i = 0; i < c.elements.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(list[i].SemanticName, nullptr);
      EXPECT_STREQ(list[i].SemanticName, c.elements[i].semantic);
      EXPECT_EQ(list[i].SemanticIndex, c.elements[i].index);
      EXPECT_EQ(list[i].Format, c.elements[i].format);
      EXPECT_EQ(list[i].AlignedByteOffset, c.elements[i].offset);
      EXPECT_EQ(list[i].InputSlot, 0u);
      EXPECT_EQ(list[i].InputSlotClass, D3D11_INPUT_PER_VERTEX_DATA);
    }
    // A null name is the terminator, so a reader needs no separate count. For format 0x0 it is
    // already the first entry.
    EXPECT_EQ(list[c.elements.size()].SemanticName, nullptr) << "the list ends after the last element";
  }
}

// The list must keep one entry free for its null terminator, which is why fifteen elements are the
// limit. 0xF00 asks for fifteen texture sets, entries 0 to 14; 0xF02 adds a position, and the
// sixteenth element would take the terminator's place.
TEST(InputElements, FifteenElementsFitAndSixteenDoNot) {
  InputElementList list;
  // Fifteen texture sets alone: the last entry stays unnamed.
  ASSERT_TRUE(BuildInputElements(0xF00, list));
  EXPECT_STREQ(list[14].SemanticName, "TEXCOORD");
  EXPECT_EQ(list[14].SemanticIndex, 14u);
  EXPECT_EQ(list[15].SemanticName, nullptr);
  // Starts non-zero so that the refused call has to write the 0 itself.
  uint32_t size = 1;
  EXPECT_FALSE(BuildInputElements(0xF02, list, &size));
  EXPECT_EQ(size, 0u);
  // The list still held the fifteen names of the first call, so a refusal has to wipe it and not
  // just return early.
  for (const auto& e : list) EXPECT_EQ(e.SemanticName, nullptr);
}

using BufferTest = MaterialTest;

// A refused creation returns null and adds nothing to the driver's lists, so the vertex buffer
// count is still 0 after four attempts.
TEST_F(BufferTest, ZeroSizesAndTooManyElementsMakeNoVertexBuffer) {
  EXPECT_EQ(m_d->CreateVB(0, 32, 0x152, 0), nullptr);
  EXPECT_EQ(m_d->CreateVB(100, 0, 0x152, 0), nullptr);
  EXPECT_EQ(m_d->CreateVB(-1, 32, 0x152, 0), nullptr);
  // Emptied here so that the text below comes from the next call alone.
  m_log.Clear();
  // Size and stride are valid this time and only the format is at fault: fifteen texture sets plus
  // position and normal make seventeen elements.
  EXPECT_EQ(m_d->CreateVB(100, 32, 0xF12, 0), nullptr);
  const std::string text = m_log.Text();
  EXPECT_NE(text.find("0xf12"), std::string::npos) << text;
  // One newline means the refusal is reported once, as a single line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(m_d->VertexBufferCount(), 0u);
  EXPECT_EQ(m_d->CreateIB(0, 2, 0), nullptr);
  EXPECT_EQ(m_d->CreateCB(0, 0), nullptr);
}

TEST_F(BufferTest, AVertexBufferAnswersItsFormatAndLocksAtTheOffset) {
  GKGLVB* vb = m_d->CreateVB(100, 36, 0x152, 1);
  ASSERT_NE(vb, nullptr);
  // GetCount answers the vertex format code, not the number of vertices, which is 100 here.
  EXPECT_EQ(vb->GetCount(), 0x152);
  auto* dx = static_cast<rastermill::dxVB*>(vb);
  EXPECT_EQ(dx->Stream().Stride(), 36u);
  // The last argument of CreateVB is not stored as given: 1 reads back as mode 2, while the buffer
  // made with 0 further down reads back as 0.
  EXPECT_EQ(dx->Stream().Mode(), 2u);
  EXPECT_EQ(dx->Stream().VertexFormat(), 0x152u);
  EXPECT_STREQ(dx->Stream().Elements()[3].SemanticName, "TEXCOORD");
  D3D11_BUFFER_DESC desc{};
  dx->Stream().Buffer()->GetDesc(&desc);
  // 100 vertices of 36 bytes each.
  EXPECT_EQ(desc.ByteWidth, 3600u);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
  EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_VERTEX_BUFFER));

  void* base = nullptr;
  void* at64 = nullptr;
  // This lock only learns the start address. After the unlock the pointer is compared with the
  // next one but never read through.
  ASSERT_EQ(vb->Lock(0, 0, &base, 0), 1);
  ASSERT_EQ(vb->Unlock(), 1);
  ASSERT_EQ(vb->Lock(64, 36, &at64, 0), 1);
  EXPECT_EQ(static_cast<uint8_t*>(at64), static_cast<uint8_t*>(base) + 64);
  ASSERT_EQ(vb->Unlock(), 1);
  // A range past the end hands out nothing.
  void* untouched = &base;
  // 3590 + 36 = 3626 runs past the 3600 bytes. The pointer starts at a known address to show that
  // a failed lock leaves the caller's variable unchanged.
  EXPECT_EQ(vb->Lock(3590, 36, &untouched, 0), 0);
  EXPECT_EQ(untouched, &base);
  // An offset beyond the end is refused even when the size is 0.
  EXPECT_EQ(vb->Lock(3601, 0, &untouched, 0), 0);
  EXPECT_EQ(static_cast<rastermill::dxVB*>(m_d->CreateVB(4, 12, 0x2, 0))->Stream().Mode(), 0u);
  // The first buffer and the one made on the line above; neither has been freed.
  EXPECT_EQ(m_d->VertexBufferCount(), 2u);
}

TEST_F(BufferTest, IndexAndConstantBuffersLockAndFree) {
  GKGLIB* ib = m_d->CreateIB(600, 2, 0);
  ASSERT_NE(ib, nullptr);
  EXPECT_EQ(static_cast<rastermill::dxIB*>(ib)->Record().Stride(), 2u);
  EXPECT_EQ(static_cast<rastermill::dxIB*>(ib)->Record().Capacity(), 0u);
  void* p = nullptr;
  ASSERT_EQ(ib->Lock(8, 16, &p, 0), 1);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(ib->Unlock(), 1);
  GKGLIB* ib32 = m_d->CreateIB(400, 4, 0);
  ASSERT_NE(ib32, nullptr);
  EXPECT_EQ(static_cast<rastermill::dxIB*>(ib32)->Record().Stride(), 4u);
  GKGLCB* cb = m_d->CreateCB(64, 0);
  ASSERT_NE(cb, nullptr);
  D3D11_BUFFER_DESC desc{};
  static_cast<rastermill::dxCB*>(cb)->Record().Buffer()->GetDesc(&desc);
  EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_CONSTANT_BUFFER));
  EXPECT_EQ(desc.ByteWidth, 64u);
  EXPECT_EQ(m_d->IndexBufferCount(), 2u);
  EXPECT_EQ(m_d->ConstantBufferCount(), 1u);

  // Buffers not in a list (or of another list) are ignored.
  rastermill::dxIB stranger(2);
  // This object lives on the stack and was never created by the driver, so FreeIB must find a
  // pointer in its own list before it releases anything.
  m_d->FreeIB(&stranger);
  m_d->FreeIB(nullptr);
  // An index buffer passed as a constant buffer is not in the constant buffer list, so both counts
  // stay as they were.
  m_d->FreeCB(reinterpret_cast<GKGLCB*>(ib));
  EXPECT_EQ(m_d->IndexBufferCount(), 2u);
  EXPECT_EQ(m_d->ConstantBufferCount(), 1u);
  // An effect that names the constant buffer lets go of it.
  auto* effect = static_cast<rastermill::D3DEffect*>(m_d->MaterialPixelProgram(0));
  ASSERT_NE(effect, nullptr);
  // Gives the effect a reference to the constant buffer. FreeCB has to clear it, or the effect
  // would keep a pointer to a freed buffer.
  effect->SelectPass(nullptr, cb, m_d);
  m_d->FreeIB(ib);
  m_d->FreeCB(cb);
  EXPECT_EQ(effect->ExtraBuffer(), nullptr);
  EXPECT_EQ(m_d->IndexBufferCount(), 1u);
  EXPECT_EQ(m_d->ConstantBufferCount(), 0u);
}

// Despite its name, FreeAllTextures also releases the vertex, index and constant buffers and the
// effects.
TEST_F(BufferTest, FreeingEverythingEmptiesTheListsAndUnbinds) {
  ASSERT_NE(m_d->CreateVB(10, 12, 0x2, 0), nullptr);
  ASSERT_NE(m_d->CreateIB(60, 2, 0), nullptr);
  ASSERT_NE(m_d->CreateCB(48, 0), nullptr);
  // Tracing starts after the buffers are made, so the counts below cover only the calls that the
  // freeing itself issues.
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  m_d->FreeAllTextures();
  EXPECT_EQ(kd3d11::TraceCount("IASetVertexBuffers"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("IASetIndexBuffer"), 1u);
  EXPECT_EQ(m_d->VertexBufferCount(), 0u);
  EXPECT_EQ(m_d->IndexBufferCount(), 0u);
  EXPECT_EQ(m_d->ConstantBufferCount(), 0u);
  // The effects went too; the next device objects bring the programs back.
  EXPECT_EQ(m_d->MaterialPixelProgram(0), nullptr);
}

}  // namespace
}  // namespace rmtest
