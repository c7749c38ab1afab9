#include "foundation/format/xz_decode.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>

namespace halberd::format {

namespace {
constexpr size_t kSlice = 16384;

struct Decoder {
  lzma_stream strm = LZMA_STREAM_INIT;
  ~Decoder() { lzma_end(&strm); }
};

InputSlices InPlace(const uint8_t* in) {
  return [in](uint64_t offset, size_t) { return in + offset; };
}

}  // namespace

XzStatus XzDecodeTo(const InputSlices& in, uint64_t in_size, const OutputSink& sink) {
  Decoder d;
  if (lzma_stream_decoder(&d.strm, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) return XzStatus::kCorrupt;
  uint8_t out[kSlice];
  uint64_t consumed = 0;
  for (;;) {
    if (d.strm.avail_in == 0 && consumed < in_size) {
      size_t n = in_size - consumed < kSlice ? size_t(in_size - consumed) : kSlice;
      d.strm.next_in = in(consumed, n);
      if (!d.strm.next_in) return XzStatus::kInputFailed;
      d.strm.avail_in = n;
      consumed += n;
    }
    lzma_action action = consumed == in_size ? LZMA_FINISH : LZMA_RUN;
    d.strm.next_out = out;
    d.strm.avail_out = kSlice;
    lzma_ret r = lzma_code(&d.strm, action);
    size_t produced = kSlice - d.strm.avail_out;
    if (produced > 0 && !sink(out, produced)) return XzStatus::kSinkFailed;
    if (r == LZMA_STREAM_END) {
      // Trailing bytes after the last stream are damage, not padding.
      return d.strm.avail_in == 0 && consumed == in_size ? XzStatus::kOk : XzStatus::kCorrupt;
    }
    if (r != LZMA_OK) return XzStatus::kCorrupt;
    // No progress with all input given means the stream is truncated.
    if (produced == 0 && d.strm.avail_in == 0 && consumed == in_size && action == LZMA_FINISH)
      return XzStatus::kCorrupt;
  }
}

XzStatus XzDecodeTo(const uint8_t* in, size_t in_size, const OutputSink& sink) {
  return XzDecodeTo(InPlace(in), in_size, sink);
}

namespace {

// Where the stream that ends at `end` ends without its padding, zero bytes in fours; read back a
// slice at a time.
bool SkipPadding(const InputSlices& in, uint64_t& end) {
  while (end >= 4) {
    const size_t n = size_t(std::min<uint64_t>(end, kSlice) / 4 * 4);
    const uint8_t* p = in(end - n, n);
    if (!p) return false;
    for (size_t k = n; k > 0; k -= 4, end -= 4)
      if (LoadU32(p + k - 4) != 0) return true;
  }
  return true;
}

// Decodes the index in [from, to), fed a slice at a time, so that a forged size is never read
// into memory whole; it must take those bytes exactly.
lzma_index* DecodeIndex(const InputSlices& in, uint64_t from, uint64_t to) {
  // An index of a few blocks takes a few hundred bytes of liblzma's memory; this bounds a forged one.
  constexpr uint64_t kIndexMemoryLimit = 16u << 20;
  Decoder d;
  lzma_index* index = nullptr;
  if (lzma_index_decoder(&d.strm, &index, kIndexMemoryLimit) != LZMA_OK) return nullptr;
  lzma_ret r = LZMA_OK;
  while (r == LZMA_OK && from < to) {
    const size_t n = size_t(std::min<uint64_t>(to - from, kSlice));
    d.strm.next_in = in(from, n);
    if (!d.strm.next_in) return nullptr;
    d.strm.avail_in = n;
    r = lzma_code(&d.strm, LZMA_RUN);
    from += n - d.strm.avail_in;
  }
  if (r == LZMA_STREAM_END && from == to) return index;
  if (r == LZMA_STREAM_END) lzma_index_end(index, nullptr);
  return nullptr;
}

}  // namespace

bool XzUnpackedSize(const InputSlices& in, uint64_t in_size, uint64_t& size) {
  size = 0;
  uint64_t end = in_size;  // of the streams not yet counted, from the last one back
  bool any_stream = false;
  while (end > 0) {
    if (!SkipPadding(in, end)) return false;
    if (end < 2 * LZMA_STREAM_HEADER_SIZE) return false;
    lzma_stream_flags footer;
    const uint8_t* footer_bytes = in(end - LZMA_STREAM_HEADER_SIZE, LZMA_STREAM_HEADER_SIZE);
    if (!footer_bytes || lzma_stream_footer_decode(&footer, footer_bytes) != LZMA_OK) return false;
    const uint64_t index_end = end - LZMA_STREAM_HEADER_SIZE;
    if (footer.backward_size > index_end - LZMA_STREAM_HEADER_SIZE) return false;
    lzma_index* index = DecodeIndex(in, index_end - footer.backward_size, index_end);
    if (!index) return false;
    const uint64_t stream_size = lzma_index_stream_size(index);
    const uint64_t unpacked = lzma_index_uncompressed_size(index);
    lzma_index_end(index, nullptr);
    if (stream_size > end || unpacked > UINT64_MAX - size) return false;
    size += unpacked;
    end -= stream_size;
    any_stream = true;
  }
  return any_stream;
}

bool XzUnpackedSize(const uint8_t* in, size_t in_size, uint64_t& size) {
  return XzUnpackedSize(InPlace(in), in_size, size);
}

bool XzDecodeAll(const uint8_t* in, size_t in_size, Bytes& out) {
  out.clear();
  out.reserve(in_size * 3 + 1024);
  auto status = XzDecodeTo(in, in_size, [&out](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  if (status != XzStatus::kOk) out.clear();
  return status == XzStatus::kOk;
}

}  // namespace halberd::format
