// Unpacking with workers ahead, each chunk to its place: progress gets the same calls and a damaged
// archive the same code as one thread in order, and the output is the same up to the damage,
// whatever the damage and wherever it lies; a failed read of the source is reported as such, with
// one thread and with workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#include "foundation/format/corrupt_codes.h"
#include "foundation/format/crc32.h"
#include "foundation/format/setup_data.h"
#include "foundation/format/xz_decode.h"
#include "foundation/format/xz_encode.h"

using namespace halberd;
using namespace halberd::format;

namespace {

// A source like the program file: no bytes in place, every read a copy.
class CopyingSource : public ArchiveSource {
 public:
  explicit CopyingSource(const Bytes& b) : memory_(b.data(), b.size()) {}
  uint64_t size() const override { return memory_.size(); }
  bool Read(uint64_t offset, uint8_t* buffer, size_t n) override { return memory_.Read(offset, buffer, n); }

 private:
  MemoryArchiveSource memory_;
};

Bytes Piece(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i % 97 < 60 ? 'a' + rng() % 8 : rng());
  return b;
}

struct Archive {
  SetupHeader header;
  Bytes bytes;
  std::vector<size_t> chunk_at;  // where each chunk's head starts
};

Archive MakeArchive(const std::vector<size_t>& sizes, const Bytes& key = {}) {
  Archive a;
  a.header.enciphered = !key.empty();
  if (a.header.enciphered) std::copy(key.begin(), key.end(), a.header.cipher_key.begin());
  uint32_t seed = 1;
  for (size_t size : sizes) {
    Bytes plain = Piece(size, seed++), xz;
    XzOptions o;
    o.preset = 1;
    EXPECT_TRUE(XzEncode(plain.data(), plain.size(), o, xz));
    if (a.header.enciphered) xz = EncipherBlock(xz.data(), xz.size(), key.data());
    a.chunk_at.push_back(a.bytes.size());
    ByteWriter w;
    w.I32(int32_t(xz.size()));
    w.U32(Crc32(xz.data(), xz.size()));
    w.Raw(xz);
    a.bytes.insert(a.bytes.end(), w.bytes().begin(), w.bytes().end());
  }
  a.header.archive_size = int32_t(a.bytes.size());
  return a;
}

// Changes stored bytes of chunk i and mends its CRC, so the xz data itself is what fails.
void DamageXz(Archive& a, size_t i) {
  size_t at = a.chunk_at[i];
  uint32_t n = LoadU32(a.bytes.data() + at);
  for (size_t k = n / 2; k < n / 2 + 16; ++k) a.bytes[at + 8 + k] ^= 0x5A;
  StoreU32(a.bytes.data() + at + 4, Crc32(a.bytes.data() + at + 8, n));
}

// A program file whose reads fail from a position on: every read that reaches `fail_from` fails,
// once the first `passes` of them have succeeded.
class FailingSource : public ArchiveSource {
 public:
  FailingSource(const Bytes& b, uint64_t fail_from, int passes = 0)
      : memory_(b.data(), b.size()), fail_from_(fail_from), passes_(passes) {}
  uint64_t size() const override { return memory_.size(); }
  bool Read(uint64_t offset, uint8_t* buffer, size_t n) override {
    if (offset + n > fail_from_ && passes_-- <= 0) return false;
    return memory_.Read(offset, buffer, n);
  }

 private:
  MemoryArchiveSource memory_;
  uint64_t fail_from_;
  std::atomic<int> passes_;
};

struct Outcome {
  ArchiveResult result;
  Bytes output;
  std::vector<uint64_t> progress;
  size_t output_at_last_progress = 0;  // the output of the chunks reported done
  bool operator==(const Outcome&) const = default;
};

// The pulse pumps the caller's window messages: it must never come from a worker.
std::function<void()> CallerOnlyPulse() {
  const std::thread::id caller = std::this_thread::get_id();
  return [caller] { EXPECT_EQ(std::this_thread::get_id(), caller) << "a pulse from a worker"; };
}

// One thread, the output in order. A sink that would pass `sink_limit` refuses (a full disk).
Outcome UnpackFrom(const Archive& a, ArchiveSource& source, size_t sink_limit = SIZE_MAX) {
  Outcome o;
  ArchiveProgress progress;
  progress.on_chunk = [&o](uint64_t consumed, uint64_t) {
    o.progress.push_back(consumed);
    o.output_at_last_progress = o.output.size();
  };
  progress.on_pulse = CallerOnlyPulse();
  o.result = UnpackArchive(a.header, true, source, [&](const uint8_t* p, size_t n) {
    if (o.output.size() + n > sink_limit) return false;
    o.output.insert(o.output.end(), p, p + n);
    return true;
  }, progress);
  return o;
}

// Output to places, from the workers. A piece's place must lie at or past the chunks reported done
// so far and must not be written twice.
Outcome UnpackToPlacesFrom(const Archive& a, ArchiveSource& source, unsigned threads, size_t sink_limit = SIZE_MAX) {
  Outcome o;
  std::mutex mutex;
  std::vector<bool> written;
  ArchiveProgress progress;
  progress.on_chunk = [&](uint64_t consumed, uint64_t) {
    std::lock_guard<std::mutex> lock(mutex);
    o.progress.push_back(consumed);
    o.output_at_last_progress = size_t(std::find(written.begin(), written.end(), false) - written.begin());
  };
  progress.on_pulse = CallerOnlyPulse();
  o.result = UnpackArchiveToPlaces(a.header, true, source, [&](uint64_t place, const uint8_t* p, size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    if (place + n > sink_limit) return false;
    EXPECT_GE(place, o.output_at_last_progress) << "a piece written into a chunk already reported";
    if (o.output.size() < place + n) {
      o.output.resize(size_t(place + n));
      written.resize(size_t(place + n));
    }
    for (size_t i = 0; i < n; ++i) {
      EXPECT_FALSE(written[size_t(place) + i]) << "byte " << place + i << " written twice";
      written[size_t(place) + i] = true;
    }
    std::copy(p, p + n, o.output.begin() + ptrdiff_t(place));
    return true;
  }, progress, threads);
  return o;
}

// `threads` for UnpackWith: one thread in order, through UnpackArchive.
constexpr unsigned kInOrder = 0;

Outcome UnpackWith(const Archive& a, unsigned threads, bool in_place, size_t sink_limit = SIZE_MAX) {
  MemoryArchiveSource memory(a.bytes.data(), a.bytes.size());
  CopyingSource copying(a.bytes);
  ArchiveSource& source = in_place ? static_cast<ArchiveSource&>(memory) : copying;
  return threads == kInOrder ? UnpackFrom(a, source, sink_limit) : UnpackToPlacesFrom(a, source, threads, sink_limit);
}

// The same result and progress as one thread in order, and the same bytes up to the chunks done.
void ExpectSameAsInOrder(const Outcome& in_order, const Outcome& placed, const std::string& what) {
  EXPECT_TRUE(placed.result == in_order.result) << what;
  EXPECT_EQ(placed.progress, in_order.progress) << what;
  if (in_order.result.ok()) {
    EXPECT_TRUE(placed.output == in_order.output) << what;
    return;
  }
  const size_t done = in_order.output_at_last_progress;
  ASSERT_GE(placed.output.size(), done) << what;
  EXPECT_TRUE(std::equal(in_order.output.begin(), in_order.output.begin() + ptrdiff_t(done), placed.output.begin()))
      << what;
}

}  // namespace

TEST(ArchiveUnpack, WorkersGiveWhatOneThreadGives) {
  const std::vector<size_t> sizes = {70000, 1, 150000, 30000, 90000, 5000, 120000, 64000, 10};
  Bytes key(kCipherKeySize);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 1);
  struct Case {
    const char* name;
    std::function<void(Archive&)> damage;
    int code;  // 0: intact
  };
  const Case cases[] = {
      {"intact", [](Archive&) {}, 0},
      {"xz damage in the first chunk", [](Archive& a) { DamageXz(a, 0); }, corrupt::kChunkUnpack},
      {"xz damage in the middle", [](Archive& a) { DamageXz(a, 4); }, corrupt::kChunkUnpack},
      {"xz damage in the last chunk", [](Archive& a) { DamageXz(a, 8); }, corrupt::kChunkUnpack},
      // The later damage is read ahead first; the earlier one is still the one reported.
      {"xz damage before a zero length", [](Archive& a) { DamageXz(a, 3); StoreU32(a.bytes.data() + a.chunk_at[4], 0); },
       corrupt::kChunkUnpack},
      {"xz damage before a bad CRC", [](Archive& a) { DamageXz(a, 2); a.bytes[a.chunk_at[5] + 20] ^= 1; },
       corrupt::kChunkUnpack},
      {"bad CRC before xz damage", [](Archive& a) { a.bytes[a.chunk_at[2] + 20] ^= 1; DamageXz(a, 5); },
       corrupt::kChunkCrc},
      {"chunk past the end", [](Archive& a) { StoreU32(a.bytes.data() + a.chunk_at[6], 0x7FFFFFF0); },
       corrupt::kChunkOverrun},
      {"archive ends inside a head", [](Archive& a) { a.header.archive_size = int32_t(a.chunk_at[7] + 5); },
       corrupt::kChunkOverrun},
  };
  for (bool enciphered : {false, true}) {
    for (const Case& c : cases) {
      Archive a = MakeArchive(sizes, enciphered ? key : Bytes{});
      c.damage(a);
      for (bool in_place : {true, false}) {
        Outcome in_order = UnpackWith(a, kInOrder, in_place);
        EXPECT_TRUE(in_order.result == (c.code ? ArchiveResult::Corrupt(c.code) : ArchiveResult{})) << c.name;
        for (unsigned threads : {1u, 2u, 3u, 8u})
          ExpectSameAsInOrder(in_order, UnpackWith(a, threads, in_place),
                              std::string(c.name) + ", " + std::to_string(threads) + " threads");
      }
    }
  }
}

// A chunk whose xz index declares another size than its blocks give is damage, whatever the order
// of the threads: the index is mended with a valid CRC, so only the sizes disagree.
TEST(ArchiveUnpack, AnIndexThatLiesIsDamage) {
  Archive a = MakeArchive({70000, 150000, 30000});
  // The last record's unpacked size is the index's last varint before its padding and CRC;
  // 30000 is 0xB0 0xEA 0x01.
  const size_t at = a.chunk_at[2];
  uint32_t stored = LoadU32(a.bytes.data() + at);
  uint8_t* xz = a.bytes.data() + at + 8;
  const size_t footer = stored - 12;
  const size_t index_size = (LoadU32(xz + footer + 4) + 1) * 4;
  uint8_t* index = xz + footer - index_size;
  const uint8_t varint[] = {0xB0, 0xEA, 0x01};
  uint8_t* found = std::find_end(index, index + index_size, std::begin(varint), std::end(varint));
  ASSERT_NE(found, index + index_size);
  found[0] = 0xB1;  // 30001
  StoreU32(index + index_size - 4, Crc32(index, index_size - 4));
  StoreU32(a.bytes.data() + at + 4, Crc32(xz, stored));
  Outcome in_order = UnpackWith(a, kInOrder, true);
  EXPECT_TRUE(in_order.result == ArchiveResult::Corrupt(corrupt::kChunkUnpack));
  for (unsigned threads : {2u, 3u}) ExpectSameAsInOrder(in_order, UnpackWith(a, threads, true), "a lying index");
}

// A chunk's place is the sum of the sizes the indexes before it declare: the size is read from the
// end of the xz data, across concatenated streams and their padding, and anything else is refused.
TEST(ArchiveUnpack, TheUnpackedSizeComesFromTheXzIndex) {
  const auto encode = [](size_t size, uint32_t seed) {
    Bytes plain = Piece(size, seed), xz;
    XzOptions o;
    o.preset = 1;
    EXPECT_TRUE(XzEncode(plain.data(), plain.size(), o, xz));
    return xz;
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Bytes one = encode(70000, 1), two = encode(5, 2), empty = encode(0, 3);
  const Bytes zeros4(4, 0), zeros8(8, 0), zeros3(3, 0);
  Bytes bad_footer = one;
  bad_footer[bad_footer.size() - 5] ^= 1;  // in the footer's backward size: its CRC no longer matches
  Bytes bad_index = one;
  bad_index[bad_index.size() - 12 - 2] ^= 1;  // in the index's CRC
  struct Case {
    const char* name;
    Bytes xz;
    bool valid;
    uint64_t size;
  };
  const Case cases[] = {
      {"one stream", one, true, 70000},
      {"an empty stream", empty, true, 0},
      {"two streams", join({one, two}), true, 70005},
      {"streams with padding between and after", join({one, zeros8, two, zeros4}), true, 70005},
      {"padding not in fours", join({one, zeros3}), false, 0},
      {"padding alone", zeros8, false, 0},
      {"nothing", Bytes{}, false, 0},
      {"the end cut off", Bytes(one.begin(), one.end() - 1), false, 0},
      {"the start cut off", Bytes(one.begin() + 1, one.end()), false, 0},
      {"a damaged footer", bad_footer, false, 0},
      {"a damaged index", bad_index, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t size = 99;
    EXPECT_EQ(XzUnpackedSize(c.xz.data(), c.xz.size(), size), c.valid) << c.name;
    if (c.valid) EXPECT_EQ(size, c.size) << c.name;
    // The oracle: what decoding gives, where it decodes at all.
    Bytes decoded;
    if (c.valid) EXPECT_TRUE(XzDecodeAll(c.xz.data(), c.xz.size(), decoded) && decoded.size() == c.size) << c.name;
  }
}

TEST(ArchiveUnpack, AFullSinkStopsInTheSameChunk) {
  Archive a = MakeArchive({70000, 150000, 30000, 90000, 120000});
  for (size_t limit : {size_t(0), size_t(100000), size_t(300000)}) {
    Outcome in_order = UnpackWith(a, kInOrder, true, limit);
    EXPECT_EQ(in_order.result.outcome, ArchiveOutcome::kSinkFailed);
    for (unsigned threads : {1u, 3u})
      ExpectSameAsInOrder(in_order, UnpackWith(a, threads, true, limit), "limit " + std::to_string(limit));
  }
}

// A chunk is checked only when a worker is free to unpack it, so the checking never runs far
// ahead of the unpacking: when a chunk is read, at most threads - 1 chunks before it are not yet
// unpacked.
TEST(ArchiveUnpack, ChunksReadAheadAreOnePerWorker) {
  const std::vector<size_t> sizes(8, 200000);
  const Archive a = MakeArchive(sizes);
  // Counts, at each chunk's read, the chunks before it not yet written in whole.
  class WatchedSource : public ArchiveSource {
   public:
    WatchedSource(const Archive& a, std::mutex& mutex, const std::vector<size_t>& written)
        : a_(a), memory_(a.bytes.data(), a.bytes.size()), mutex_(mutex), written_(written) {}
    uint64_t size() const override { return memory_.size(); }
    bool Read(uint64_t offset, uint8_t* buffer, size_t n) override {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < a_.chunk_at.size(); ++i) {
        if (a_.chunk_at[i] != offset) continue;
        int unfinished = 0;
        for (size_t k = 0; k < i; ++k) unfinished += written_[k] < 200000;
        most_unfinished = std::max(most_unfinished, unfinished);
      }
      return memory_.Read(offset, buffer, n);
    }
    int most_unfinished = 0;

   private:
    const Archive& a_;
    MemoryArchiveSource memory_;
    std::mutex& mutex_;
    const std::vector<size_t>& written_;
  };
  for (unsigned threads : {2u, 3u}) {
    std::mutex mutex;
    std::vector<size_t> written(sizes.size());
    WatchedSource source(a, mutex, written);
    ArchiveResult result = UnpackArchiveToPlaces(a.header, true, source, [&](uint64_t place, const uint8_t*, size_t n) {
      std::lock_guard<std::mutex> lock(mutex);
      written[size_t(place / sizes[0])] += n;
      return true;
    }, {}, threads);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(std::accumulate(written.begin(), written.end(), size_t(0)), sizes.size() * sizes[0]);
    EXPECT_LE(source.most_unfinished, int(threads) - 1) << threads << " threads";
  }
}

// A read of the program file that fails while the chunks are walked is its own failure, not a
// corrupt code: it names the read that failed, and what came before it reached the sink, with
// one thread and with workers. A chunk is read twice, for its CRC and to unpack it, and a failure
// of either read is reported.
TEST(ArchiveUnpack, AFailedReadIsReportedWithItsPositionAndSize) {
  const std::vector<size_t> sizes = {70000, 150000, 30000, 90000};
  Bytes key(kCipherKeySize);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 1);
  for (bool enciphered : {false, true}) {
    const Archive a = MakeArchive(sizes, enciphered ? key : Bytes{});
    const Outcome intact = UnpackWith(a, kInOrder, false);
    ASSERT_TRUE(intact.result.ok());
    for (size_t chunk = 0; chunk < sizes.size(); ++chunk) {
      const uint64_t head = a.chunk_at[chunk];
      const size_t stored = LoadU32(a.bytes.data() + head);
      struct Where { const char* name; uint64_t fail_from; int passes; uint64_t from; uint64_t to; };
      // The failed read must reach the failing byte and lie within [from, to).
      for (Where w : {Where{"head", head + 3, 0, head, head + 8},
                      Where{"body's end", head + 8 + stored - 1, 0, head + 8, head + 8 + stored},
                      Where{"body's middle, once checked", head + 8 + stored / 2, 1, head + 8, head + 8 + stored},
                      Where{"body's end, once checked", head + 8 + stored - 1, 1, head + 8, head + 8 + stored}}) {
        for (unsigned threads : {kInOrder, 3u}) {
          SCOPED_TRACE(std::string(enciphered ? "enciphered, " : "") + "chunk " + std::to_string(chunk) + " " +
                       w.name + ", " + std::to_string(threads) + " threads");
          FailingSource source(a.bytes, w.fail_from, w.passes);
          Outcome o = threads == kInOrder ? UnpackFrom(a, source) : UnpackToPlacesFrom(a, source, threads);
          EXPECT_EQ(o.result.outcome, ArchiveOutcome::kSourceReadFailed);
          EXPECT_EQ(o.result.corrupt_code, 0);
          EXPECT_GE(o.result.read_offset, w.from);
          EXPECT_LE(o.result.read_offset + o.result.read_size, w.to);
          EXPECT_GT(o.result.read_offset + o.result.read_size, w.fail_from);
          // The chunks before the failed read were all delivered, in order.
          EXPECT_EQ(o.progress, std::vector<uint64_t>(intact.progress.begin(), intact.progress.begin() + chunk));
          ASSERT_LE(o.output.size(), intact.output.size());
          EXPECT_TRUE(std::equal(o.output.begin(), o.output.begin() + ptrdiff_t(o.output_at_last_progress),
                                 intact.output.begin()));
        }
      }
    }
    // The check of the whole archive reads it in pieces too.
    FailingSource source(a.bytes, a.bytes.size() - 1);
    ArchiveResult verified = VerifyArchive(a.header, source);
    EXPECT_EQ(verified.outcome, ArchiveOutcome::kSourceReadFailed);
    EXPECT_EQ(verified.read_offset + verified.read_size, a.bytes.size());
  }
}

// A chunk read from the program file is never held whole, neither to check it nor to unpack it:
// no read asks for more than a piece of it, enciphered or not, with one thread or workers.
TEST(ArchiveUnpack, NoChunkIsReadWhole) {
  const std::vector<size_t> sizes = {900000, 700000, 800000};
  Bytes key(kCipherKeySize, 0x3C);
  class LargestReadSource : public ArchiveSource {
   public:
    explicit LargestReadSource(const Bytes& b) : memory_(b.data(), b.size()) {}
    uint64_t size() const override { return memory_.size(); }
    bool Read(uint64_t offset, uint8_t* buffer, size_t n) override {
      for (size_t seen = largest; n > seen && !largest.compare_exchange_weak(seen, n);) {
      }
      return memory_.Read(offset, buffer, n);
    }
    std::atomic<size_t> largest{0};

   private:
    MemoryArchiveSource memory_;
  };
  for (bool enciphered : {false, true}) {
    const Archive a = MakeArchive(sizes, enciphered ? key : Bytes{});
    const Outcome intact = UnpackWith(a, kInOrder, true);
    ASSERT_TRUE(intact.result.ok());
    size_t smallest_stored = SIZE_MAX;
    for (size_t at : a.chunk_at) smallest_stored = std::min<size_t>(smallest_stored, LoadU32(a.bytes.data() + at));
    for (unsigned threads : {kInOrder, 2u}) {
      LargestReadSource source(a.bytes);
      Outcome o = threads == kInOrder ? UnpackFrom(a, source) : UnpackToPlacesFrom(a, source, threads);
      EXPECT_TRUE(o.output == intact.output) << threads << " threads";
      EXPECT_LT(source.largest, smallest_stored / 4) << threads << " threads, enciphered " << enciphered;
    }
  }
}

TEST(ArchiveUnpack, ReadFailureMessage) {
  EXPECT_EQ(ArchiveReadFailureMessage(8, 4096 + 1234), "Error code 2: failed to read archive data\r\nsize=8 pos=5330");
  EXPECT_EQ(ArchiveReadFailureMessage(65536, 0), "Error code 2: failed to read archive data\r\nsize=65536 pos=0");
}

// The archive's CRC over a large archive takes long: the caller's window is pulsed after each
// mebibyte, read in place or copied, and the outcome is the same.
TEST(ArchiveUnpack, TheArchiveCheckPulsesEachMebibyte) {
  Bytes bytes = Piece((5u << 20) / 2, 7);  // 2.5 MiB: three pieces
  SetupHeader h;
  h.archive_size = int32_t(bytes.size());
  for (bool damaged : {false, true}) {
    h.archive_crc = Crc32(bytes.data(), bytes.size()) ^ (damaged ? 1u : 0u);
    MemoryArchiveSource memory(bytes.data(), bytes.size());
    CopyingSource copying(bytes);
    for (ArchiveSource* source : {static_cast<ArchiveSource*>(&memory), static_cast<ArchiveSource*>(&copying)}) {
      int pulses = 0;
      ArchiveResult result = VerifyArchive(h, *source, [&] { ++pulses; });
      EXPECT_EQ(pulses, 3);
      EXPECT_EQ(result.ok() ? 0 : result.corrupt_code, damaged ? corrupt::kArchiveCrc : 0);
    }
  }
}
