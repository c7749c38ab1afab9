// .xz stream decoding with liblzma (no memory limit, concatenated streams accepted). Input is fed
// in slices of at most 16384 bytes and output produced 16384 bytes at a time, so a chunk of any
// size is unpacked without holding its output whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "foundation/format/byte_io.h"

namespace halberd::format {

// Receives each piece of output; returning false stops decoding.
using OutputSink = std::function<bool(const uint8_t* data, size_t size)>;

// Gives `size` bytes of the input from `offset`, in place or read into a buffer of its own that
// stays valid until its next call; nullptr when they cannot be read. Input read from a file this
// way is never held whole.
using InputSlices = std::function<const uint8_t*(uint64_t offset, size_t size)>;

enum class XzStatus { kOk, kCorrupt, kSinkFailed, kInputFailed };

XzStatus XzDecodeTo(const InputSlices& in, uint64_t in_size, const OutputSink& sink);
XzStatus XzDecodeTo(const uint8_t* in, size_t in_size, const OutputSink& sink);

// The unpacked size that the index of each stream declares, summed over concatenated streams,
// read from the end of the data without decoding it. False when the data does not end in a
// well-formed footer and index, or a slice cannot be read. Decoding checks the streams against
// their indexes, so data that decodes gives exactly this size.
bool XzUnpackedSize(const InputSlices& in, uint64_t in_size, uint64_t& size);
bool XzUnpackedSize(const uint8_t* in, size_t in_size, uint64_t& size);

// Whole output in memory (the setup script): the buffer starts at three times the input plus
// 1024 bytes and grows as needed.
bool XzDecodeAll(const uint8_t* in, size_t in_size, Bytes& out);

}  // namespace halberd::format
