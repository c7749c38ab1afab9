// The installation data reader over arbitrary bytes taken as a mapped ".setup" section: header,
// script block, archive size and CRC, then every chunk. Each input must end in success, a corrupt
// code or the version message; never a crash, a read out of bounds or a hang. The chunks are
// unpacked by one thread in order from the bytes in place, and by three workers to their places
// from copies read a piece at a time, as from the program file; the two must agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/format/setup_data.h"

using namespace halberd::format;

namespace {

// The program file's way: no bytes in place, every read a copy.
class CopyingSource : public ArchiveSource {
 public:
  CopyingSource(const uint8_t* data, size_t size) : memory_(data, size) {}
  uint64_t size() const override { return memory_.size(); }
  bool Read(uint64_t offset, uint8_t* buffer, size_t n) override { return memory_.Read(offset, buffer, n); }

 private:
  MemoryArchiveSource memory_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<int> kCodes = {0, 20, 22, 25, 27, 28, 29, 45, 46, 47, 55, 60, 61, 62, 63, kVersionMismatch};
  SetupHeader h;
  int code = ParseSetupHeader(data, size, h);
  if (!kCodes.count(code)) std::abort();
  if (code) return 0;
  Bytes script;
  code = UnpackScript(h, data + h.script_offset, script);
  if (!kCodes.count(code)) std::abort();
  ScriptCrcMatches(h, script);
  MemoryArchiveSource source(data + h.archive_offset, size_t(SectionArchiveBytes(h, size)));
  // A memory source never fails to read: checking ends in success or damage.
  ArchiveResult verified = VerifyArchive(h, source);
  if (!verified.ok() && (verified.outcome != ArchiveOutcome::kCorrupt || !kCodes.count(verified.corrupt_code)))
    std::abort();
  if (verified.corrupt_code == 46) return 0;  // the installer stops here: the chunks lie partly outside the bytes given
  // The fuzzer cannot forge the archive CRC: check the chunks whether or not it matched. Three
  // workers writing to places must give the same first result and progress as one thread in
  // order, and the same bytes up to the chunks that thread finished.
  const bool xz_chunks = data[size - 1] & 1;
  constexpr size_t kOutputBound = 16u << 20;  // on the output of one input
  struct Outcome {
    ArchiveResult result;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> progress;
    size_t finished_bytes = 0;
  };
  Outcome one;
  {
    MemoryArchiveSource fresh(data + h.archive_offset, size_t(SectionArchiveBytes(h, size)));
    ArchiveProgress progress;
    progress.on_chunk = [&](uint64_t consumed, uint64_t) {
      one.progress.push_back(consumed);
      one.finished_bytes = one.bytes.size();
    };
    one.result = UnpackArchive(h, xz_chunks, fresh, [&](const uint8_t* piece, size_t n) {
      one.bytes.insert(one.bytes.end(), piece, piece + n);
      return one.bytes.size() < kOutputBound;
    }, progress);
  }
  if (one.result.outcome == ArchiveOutcome::kSourceReadFailed) std::abort();
  if (one.result.outcome == ArchiveOutcome::kCorrupt && !kCodes.count(one.result.corrupt_code)) std::abort();
  Outcome three;
  {
    CopyingSource fresh(data + h.archive_offset, size_t(SectionArchiveBytes(h, size)));
    ArchiveProgress progress;
    progress.on_chunk = [&](uint64_t consumed, uint64_t) { three.progress.push_back(consumed); };
    std::mutex mutex;
    three.result = UnpackArchiveToPlaces(h, xz_chunks, fresh, [&](uint64_t place, const uint8_t* piece, size_t n) {
      std::lock_guard<std::mutex> lock(mutex);
      if (place + n > kOutputBound) return false;
      if (three.bytes.size() < place + n) three.bytes.resize(size_t(place + n));
      std::copy(piece, piece + n, three.bytes.begin() + ptrdiff_t(place));
      return true;
    }, progress, 3);
  }
  // The output bound stops the two at different bytes; past it, nothing is compared.
  if (one.result.outcome == ArchiveOutcome::kSinkFailed) return 0;
  if (!(three.result == one.result) || three.progress != one.progress) std::abort();
  const size_t same = one.result.ok() ? one.bytes.size() : one.finished_bytes;
  if (three.bytes.size() < same) std::abort();
  if (!std::equal(one.bytes.begin(), one.bytes.begin() + ptrdiff_t(same), three.bytes.begin())) std::abort();
  if (one.result.ok() && three.bytes.size() != one.bytes.size()) std::abort();
  return 0;
}
