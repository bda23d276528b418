/*
 * Drives a byte ring through its read and write positions and checks wrapping, free space, refusal
 * and growth. The storage starts at 256 bytes, of which one stays unused so that equal positions
 * mean empty; a full ring thus holds 255. MoveTo writes and reads the same number of bytes, which
 * lets a test begin anywhere in the storage. When a write does not fit, GKRingBuffer reports it
 * and stores nothing, while GKSimpleLockBuffer doubles its storage and keeps the bytes in order.
 */
#include "gk/supervisor/gkringbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tests/gk/supervisor/reports.h"

namespace {

using supervisortest::AssertCapture;

std::vector<uint8_t> Sequence(uint32_t n, uint8_t start) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

// Moves both positions to p on an empty ring.
void MoveTo(GKRingBuffer& ring, uint32_t p) {
  std::vector<uint8_t> scratch(p);
  ring.Write(scratch.data(), p);
  ring.Read(scratch.data(), p);
}

TEST(GKRingBuffer, WriteWrapsAtTheEndOfTheStorage) {
  GKRingBuffer ring;
  MoveTo(ring, 252);
  const auto bytes = Sequence(8, 1);
  EXPECT_EQ(ring.Write(bytes.data(), 8), 4u);
  EXPECT_EQ(ring.GetUsedSpace(), 8u);
  std::vector<uint8_t> out(8);
  ring.Read(out.data(), 8);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(ring.ReadPosition(), 4u);
  // A copy that ends exactly at the end of the storage leaves the position at 0.
  MoveTo(ring, 250);
  // MoveTo advances by its argument: from 4 it goes to 4 + 250 = 254, and two more bytes reach
  // 256, which wraps to 0.
  EXPECT_EQ(ring.Write(bytes.data(), 2), 0u);
}

TEST(GKRingBuffer, SpaceFollowsTheTwoPositions) {
  const struct {
    uint32_t read, write, available;
  } cases[] = {{0, 0, 255}, {10, 10, 255}, {0, 100, 155}, {200, 20, 179}, {21, 20, 0}};
  for (const auto& c : cases) {
    GKRingBuffer ring;
    MoveTo(ring, c.read);
    std::vector<uint8_t> fill(256);
    // Unsigned subtraction wraps, so the mask gives the distance round the ring: for read 200 and
    // write 20 it is (20 - 200) & 255 = 76 bytes, which leaves 255 - 76 = 179.
    const uint32_t stored = (c.write - c.read) & 255;
    ring.Write(fill.data(), stored);
    EXPECT_EQ(ring.ReadPosition(), c.read);
    EXPECT_EQ(ring.WritePosition(), c.write);
    EXPECT_EQ(ring.GetAvailableSpace(), c.available) << c.read << "," << c.write;
  }
}

TEST(GKRingBuffer, BaseRefusesAWriteThatDoesNotFit) {
  AssertCapture reports;
  GKRingBuffer ring;
  const auto bytes = Sequence(255, 0);
  testing::internal::CaptureStdout();
  ring.MakeRoom(10);  // enough space: only the message
  EXPECT_EQ(ring.Write(bytes.data(), 255), 255u);
  const uint8_t extra = 0xEE;
  EXPECT_EQ(ring.Write(&extra, 1), 255u);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("GetAvailableSpace() = 255, bytesWanted = 10\n"), std::string::npos);
  EXPECT_NE(out.find("GetAvailableSpace() = 0, bytesWanted = 1\n"), std::string::npos);
  ASSERT_EQ(reports.expressions.size(), 1u);
  EXPECT_EQ(reports.expressions[0], "GetAvailableSpace() >= bytesWanted");
  EXPECT_EQ(reports.lines[0], 89u);
  std::vector<uint8_t> back(255);
  ring.Read(back.data(), 255);
  EXPECT_EQ(back, bytes);  // the refused byte overwrote nothing
}

TEST(GKSimpleLockBuffer, GrowsWhenTheNextByteDoesNotFit) {
  AssertCapture reports;
  GKSimpleLockBuffer ring;
  const auto bytes = Sequence(256, 0);
  ring.Write(bytes.data(), 255);
  EXPECT_EQ(ring.Size(), 256u);
  ring.Write(bytes.data() + 255, 1);
  EXPECT_EQ(ring.Size(), 512u);
  std::vector<uint8_t> back(256);
  ring.Read(back.data(), 256);
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(reports.expressions.empty());
}

TEST(GKSimpleLockBuffer, GrowthKeepsWrappedBytesInOrder) {
  GKSimpleLockBuffer ring;
  MoveTo(ring, 200);
  const auto stored = Sequence(76, 7);
  ring.Write(stored.data(), 76);
  ASSERT_EQ(ring.ReadPosition(), 200u);
  ASSERT_EQ(ring.WritePosition(), 20u);
  ring.MakeRoom(ring.GetAvailableSpace() + 1);
  EXPECT_EQ(ring.Size(), 512u);
  // The 56 bytes from 200 to the old end move to the end of the larger storage, 512 - 56 = 456.
  // The 20 wrapped bytes stay at the start, so the write position does not change.
  EXPECT_EQ(ring.ReadPosition(), 456u);
  EXPECT_EQ(ring.WritePosition(), 20u);
  std::vector<uint8_t> back(76);
  ring.Read(back.data(), 76);
  EXPECT_EQ(back, stored);
}

TEST(GKSimpleLockBuffer, ALargeWriteGrowsAsOftenAsNeeded) {
  GKSimpleLockBuffer ring;
  MoveTo(ring, 100);
  const auto head = Sequence(200, 1);
  ring.Write(head.data(), 200);
  const auto big = Sequence(1500, 50);
  ring.Write(big.data(), 1500);
  // 200 + 1500 = 1700 bytes are held at once. 1024 is too small for them, so the storage doubles
  // three times within one Write.
  EXPECT_EQ(ring.Size(), 2048u);
  std::vector<uint8_t> back(1700);
  ring.Read(back.data(), 1700);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 200), head);
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 200, back.end()), big);
}

}  // namespace
