// The extraction file's read window: reads that fall in the window cost no read of the file, the
// window is filled only up to the file's end, large reads and reads past the end go to the file,
// a failed read leaves nothing behind that a later read could take for the file's bytes.
#include "install/read_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace halberd::install {
namespace {

// A file of 100 bytes, each its own offset, that notes every read made of it.
struct CountingFile {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(100);
  std::vector<std::pair<int64_t, size_t>> reads;
  bool fail = false;
  CountingFile() {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  }
  ReadWindow Window(size_t size) {
    return ReadWindow([this](int64_t offset, uint8_t* buffer, size_t n) {
      reads.emplace_back(offset, n);
      if (fail || offset < 0 || offset + int64_t(n) > int64_t(bytes.size())) return false;
      std::memcpy(buffer, bytes.data() + offset, n);
      return true;
    }, int64_t(bytes.size()), size);
  }
};

// Reads `size` bytes at `offset` and checks them against the file's.
void ExpectRead(ReadWindow& window, int64_t offset, size_t size) {
  std::vector<uint8_t> got(size, 0xEE);
  ASSERT_TRUE(window.ReadAt(offset, got.data(), size)) << offset << "+" << size;
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(got[i], uint8_t(offset + int64_t(i))) << offset << "+" << i;
}

using Reads = std::vector<std::pair<int64_t, size_t>>;

TEST(ReadWindow, ReadsInTheWindowCostNoReadOfTheFile) {
  CountingFile file;
  ReadWindow window = file.Window(16);
  ExpectRead(window, 0, 4);
  ExpectRead(window, 4, 6);
  ExpectRead(window, 10, 6);  // to the window's last byte
  EXPECT_EQ(file.reads, (Reads{{0, 16}}));
  ExpectRead(window, 14, 4);  // across its end: a new window from there
  ExpectRead(window, 2, 3);   // behind it: another
  EXPECT_EQ(file.reads, (Reads{{0, 16}, {14, 16}, {2, 16}}));
}

TEST(ReadWindow, LargeReadsGoStraightToTheFileAndLeaveTheWindow) {
  CountingFile file;
  ReadWindow window = file.Window(16);
  ExpectRead(window, 0, 2);
  ExpectRead(window, 20, 8);  // half a window
  ExpectRead(window, 2, 5);   // still in the first window
  EXPECT_EQ(file.reads, (Reads{{0, 16}, {20, 8}}));
}

TEST(ReadWindow, TheWindowEndsWithTheFile) {
  CountingFile file;
  ReadWindow window = file.Window(16);
  ExpectRead(window, 90, 4);
  ExpectRead(window, 96, 4);
  EXPECT_EQ(file.reads, (Reads{{90, 10}}));

  // Past the end, the file itself answers, and fails.
  std::vector<uint8_t> got(4);
  EXPECT_FALSE(window.ReadAt(98, got.data(), 4));
  EXPECT_EQ(file.reads.back(), (std::pair<int64_t, size_t>{98, 4}));
}

TEST(ReadWindow, AFailedReadLeavesNoWindowBehind) {
  CountingFile file;
  ReadWindow window = file.Window(16);
  ExpectRead(window, 0, 4);
  file.fail = true;
  std::vector<uint8_t> got(4);
  EXPECT_FALSE(window.ReadAt(40, got.data(), 4));
  EXPECT_FALSE(window.ReadAt(42, got.data(), 2));  // not served from the failed fill
  EXPECT_FALSE(window.ReadAt(1, got.data(), 2));   // nor from the window before it
  file.fail = false;
  ExpectRead(window, 42, 2);
  EXPECT_EQ(file.reads.size(), 5u);
}

}  // namespace
}  // namespace halberd::install
