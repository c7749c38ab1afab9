#include "install/read_window.h"

#include <algorithm>
#include <cstring>

namespace halberd::install {

ReadWindow::ReadWindow(Source source, int64_t file_size, size_t window_size)
    : source_(std::move(source)), file_size_(file_size), window_(window_size) {}

bool ReadWindow::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (size == 0) return true;
  auto* out = static_cast<uint8_t*>(buffer);
  const bool inside = offset >= start_ && offset - start_ <= int64_t(filled_) && size <= filled_ - size_t(offset - start_);
  if (inside) {
    std::memcpy(out, window_.data() + (offset - start_), size);
    return true;
  }
  const int64_t left = offset >= 0 && offset < file_size_ ? file_size_ - offset : 0;
  if (size >= window_.size() / 2 || int64_t(size) > left) return source_(offset, out, size);
  const size_t fill = size_t(std::min<int64_t>(int64_t(window_.size()), left));
  filled_ = 0;
  if (!source_(offset, window_.data(), fill)) return false;
  start_ = offset;
  filled_ = fill;
  std::memcpy(out, window_.data(), size);
  return true;
}

}  // namespace halberd::install
