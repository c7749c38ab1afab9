// Reads the extraction file for the file loop through a read-ahead window. Entries come one after
// another, so a read that falls in the window costs no call to the system: a run of small files
// costs one read per window, where each entry's head and each file's contents were a move of the
// file pointer and a read of their own. A read of half a window or more goes straight into the
// caller's buffer. Portable; the source does the reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace halberd::install {

class ReadWindow {
 public:
  // Reads exactly `size` bytes at `offset`; false when it cannot (its error stays the system's).
  using Source = std::function<bool(int64_t offset, uint8_t* buffer, size_t size)>;
  static constexpr size_t kDefaultSize = 256 * 1024;

  ReadWindow(Source source, int64_t file_size, size_t window_size = kDefaultSize);

  // Reads `size` bytes at `offset`: false when the source failed (a read past the file's end is
  // handed to the source, which fails it with its own error).
  bool ReadAt(int64_t offset, void* buffer, size_t size);

 private:
  Source source_;
  int64_t file_size_;
  std::vector<uint8_t> window_;
  int64_t start_ = 0;   // of the window's bytes in the file
  size_t filled_ = 0;   // bytes of the window that hold the file's
};

}  // namespace halberd::install
