// Unpacking the archive's chunks into the extraction stream, in one thread, or with workers that
// unpack the next chunks ahead, each to its own place. No chunk is held whole: the calling thread
// reads each one in pieces for its CRC, and whoever unpacks it reads it again a slice at a time,
// deciphering as it goes. Every code a chunk gives is handed back in archive order, so the codes
// and the progress are the same as in one thread.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/format/blowfish.h"
#include "foundation/format/corrupt_codes.h"
#include "foundation/format/setup_data.h"

namespace halberd::format {

namespace {

// The stored bytes are read in pieces of this size, for the CRC and for unpacking.
constexpr size_t kReadPiece = 64 * 1024;

// One chunk whose head was read: where its stored bytes lie, once their length and CRC held.
struct CheckedChunk {
  ArchiveResult failure;  // a damaged head, length or CRC (61-63) or a failed read: nothing after it is read
  uint64_t at = 0;        // archive offset of the stored bytes
  size_t size = 0;        // stored bytes
  uint64_t end_at = 0;    // archive bytes consumed once this chunk is done
};

class ChunkReader {
 public:
  ChunkReader(const SetupHeader& h, ArchiveSource& source) : h_(h), source_(source) {}
  bool done() const { return at_ >= uint64_t(h_.archive_size); }

  void Next(CheckedChunk& c) {
    const uint64_t total = uint64_t(h_.archive_size);
    uint8_t head[8];
    if (total - at_ < 8) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkOverrun));
    if (!source_.Read(at_, head, 8)) return Fail(c, ArchiveResult::ReadFailed(at_, 8));
    int32_t stored = int32_t(LoadU32(head));
    uint32_t crc = LoadU32(head + 4);
    at_ += 8;
    if (stored <= 0) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkLength));
    if (uint64_t(stored) > total - at_) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkOverrun));
    c.at = at_;
    c.size = size_t(stored);
    uint32_t actual = 0;
    ArchiveResult read = SourceCrc(source_, c.at, c.size, kReadPiece, actual);
    if (!read.ok()) return Fail(c, read);
    if (actual != crc) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkCrc));
    at_ += uint64_t(stored);
    c.end_at = at_;
  }

 private:
  void Fail(CheckedChunk& c, ArchiveResult failure) {
    c.failure = failure;
    at_ = uint64_t(h_.archive_size);  // nothing after a damaged head is read
  }

  const SetupHeader& h_;
  ArchiveSource& source_;
  uint64_t at_ = 0;
};

std::optional<Blowfish> ChunkCipher(const SetupHeader& h) {
  std::optional<Blowfish> cipher;
  if (h.enciphered) cipher.emplace(h.cipher_key.data(), kCipherKeySize);
  return cipher;
}

// A checked chunk's payload, read a slice at a time and, when the archive is enciphered,
// deciphered as it is read: the cipher works on 8-byte blocks that decipher alone, and the last
// one declares the payload's length.
class ChunkInput {
 public:
  ChunkInput(ArchiveSource& source, const std::optional<Blowfish>& cipher, const CheckedChunk& c)
      : source_(source), cipher_(cipher ? &*cipher : nullptr), at_(c.at), size_(c.size) {}

  // The payload's length: the stored size, or what an enciphered chunk's last block declares.
  // A chunk that breaks the cipher's length rules was packed wrongly, as its CRC held (60).
  ArchiveResult Open(uint64_t& payload) {
    uint32_t length = 0;
    if (!cipher_) {
      payload = size_;
      return {};
    }
    if (size_ < 8 || size_ % 8 != 0) return ArchiveResult::Corrupt(corrupt::kChunkUnpack);
    const uint8_t* last = Slice(size_ - 8, 8);
    if (!last) return failure_;
    if (!DeclaredPayloadLength(size_, last, length)) return ArchiveResult::Corrupt(corrupt::kChunkUnpack);
    payload = length;
    return {};
  }

  // `n` payload bytes from `offset`, valid until the next call; nullptr when the read failed.
  const uint8_t* Slice(uint64_t offset, size_t n) {
    if (!cipher_)
      if (const uint8_t* in_place = source_.View(at_ + offset, n)) return in_place;
    if (offset >= window_at_ && offset + n <= window_at_ + window_.size()) return window_.data() + (offset - window_at_);
    // A piece from the slice on, in whole cipher blocks (an enciphered chunk's size is a multiple of 8).
    const uint64_t from = cipher_ ? offset / 8 * 8 : offset;
    uint64_t to = std::min<uint64_t>(size_, std::max<uint64_t>(from + kReadPiece, offset + n));
    if (cipher_) to = std::min<uint64_t>(size_, (to + 7) / 8 * 8);
    window_.resize(size_t(to - from));
    if (!source_.Read(at_ + from, window_.data(), window_.size())) {
      failure_ = ArchiveResult::ReadFailed(at_ + from, window_.size());
      window_.clear();
      return nullptr;
    }
    if (cipher_) cipher_->DecryptEcb(window_.data(), window_.size());
    window_at_ = from;
    return window_.data() + (offset - from);
  }
  InputSlices Slices() {
    return [this](uint64_t offset, size_t n) { return Slice(offset, n); };
  }
  // The failed read that made a slice nullptr.
  const ArchiveResult& failure() const { return failure_; }

 private:
  ArchiveSource& source_;
  const Blowfish* cipher_;
  uint64_t at_;
  size_t size_;
  Bytes window_;  // the payload bytes last read, from window_at_ on
  uint64_t window_at_ = 0;
  ArchiveResult failure_;
};

// Unpacks one chunk's payload into the sink, xz-decoded or as it is stored.
ArchiveResult UnpackToSink(bool xz_chunks, ChunkInput& input, uint64_t payload, const OutputSink& sink) {
  if (!xz_chunks) {
    for (uint64_t done = 0; done < payload;) {
      const size_t n = size_t(std::min<uint64_t>(payload - done, kReadPiece));
      const uint8_t* p = input.Slice(done, n);
      if (!p) return input.failure();
      if (!sink(p, n)) return ArchiveResult::SinkFailed();
      done += n;
    }
    return {};
  }
  switch (XzDecodeTo(input.Slices(), payload, sink)) {
    case XzStatus::kOk:
      return {};
    case XzStatus::kSinkFailed:
      return ArchiveResult::SinkFailed();
    case XzStatus::kInputFailed:
      return input.failure();
    case XzStatus::kCorrupt:
      break;
  }
  return ArchiveResult::Corrupt(corrupt::kChunkUnpack);
}

// Unpacks the chunks with workers, each reading its chunk and writing its output straight to its
// place: the calling thread checks each chunk and gives it its place from the unpacked size its
// index declares, so no chunk is held, stored or unpacked, only a worker's decoder and its small
// read and write buffers.
class ParallelUnpacker {
 public:
  ParallelUnpacker(const SetupHeader& h, ArchiveSource& source, const PlacedSink& sink, unsigned threads)
      : h_(h), source_(source), cipher_(ChunkCipher(h)), sink_(sink), threads_(threads) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~ParallelUnpacker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  ArchiveResult Run(const ArchiveProgress& progress) {
    ChunkReader reader(h_, source_);
    bool reading = true;
    for (;;) {
      ReadAhead(reader, reading);
      const bool more_to_read = reading && !reader.done();
      std::unique_ptr<Job> job = NextFinished(progress.on_pulse, more_to_read);
      if (!job) {
        if (!more_to_read) return {};  // and nothing left in flight
        continue;
      }
      if (!job->result.ok()) return job->result;
      if (progress.on_chunk) progress.on_chunk(job->chunk.end_at, uint64_t(h_.archive_size));
    }
  }

 private:
  struct Job {
    CheckedChunk chunk;
    uint64_t payload = 0;  // stored bytes to decode, without an enciphered chunk's padding
    uint64_t place = 0;    // of its output in the whole output
    uint64_t size = 0;     // of its output, as its index declares it
    ArchiveResult result;
    bool taken = false;
    bool done = false;
  };

  // A worker gathers its output into writes of this size: few enough calls to the system, and small
  // beside the decoder's dictionary, which each worker holds too.
  static constexpr size_t kWriteBlock = 64 * 1024;
  // Finished chunks wait at no cost for their turn to be reported; this bounds how far the
  // workers run ahead of a slow chunk.
  static constexpr size_t kJobsAheadPerWorker = 4;

  // Checks chunks and gives them their places while a worker is free. A damaged chunk, a failed
  // read or a chunk whose index cannot be read is queued as it is and reported in its turn, and
  // nothing after it is read: the chunks after it have no place.
  void ReadAhead(ChunkReader& reader, bool& reading) {
    while (reading && !reader.done() && Room()) {
      auto job = std::make_unique<Job>();
      reader.Next(job->chunk);
      job->result = job->chunk.failure.ok() ? Place(*job) : job->chunk.failure;
      job->done = !job->result.ok();
      if (job->done) reading = false;
      Queue(std::move(job));
    }
  }

  // The chunk's place, after the output of those before it; its index is read from its end.
  ArchiveResult Place(Job& job) {
    ChunkInput input(source_, cipher_, job.chunk);
    ArchiveResult opened = input.Open(job.payload);
    if (!opened.ok()) return opened;
    if (!XzUnpackedSize(input.Slices(), job.payload, job.size))
      return input.failure().ok() ? ArchiveResult::Corrupt(corrupt::kChunkUnpack) : input.failure();
    if (job.size > UINT64_MAX - next_place_) return ArchiveResult::Corrupt(corrupt::kChunkUnpack);
    job.place = std::exchange(next_place_, next_place_ + job.size);
    return {};
  }

  bool Room() {
    std::lock_guard<std::mutex> lock(mutex_);
    return RoomLocked();
  }
  bool RoomLocked() const { return busy_ < threads_ && jobs_.size() < kJobsAheadPerWorker * threads_; }

  void Queue(std::unique_ptr<Job> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!job->done) ++busy_;
      jobs_.push_back(std::move(job));
    }
    work_ready_.notify_one();
  }

  // The next chunk in archive order once its worker is done, or none when a worker is free for
  // a chunk still to read. The wait is cut into pulses (the queue itself changes only on this
  // thread, so it may be left unlocked for one).
  std::unique_ptr<Job> NextFinished(const std::function<void()>& pulse, bool more_to_read) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (jobs_.empty()) return nullptr;
    const auto turn_or_room = [&] { return jobs_.front()->done || (more_to_read && RoomLocked()); };
    if (!pulse) {
      job_done_.wait(lock, turn_or_room);
    } else {
      while (!job_done_.wait_for(lock, kPulseInterval, turn_or_room)) {
        lock.unlock();
        pulse();
        lock.lock();
      }
    }
    if (!jobs_.front()->done) return nullptr;
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

  void Work() {
    Bytes buffer;
    buffer.reserve(kWriteBlock);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      work_ready_.wait(lock, [&] {
        if (closing_) return true;
        for (auto& j : jobs_)
          if (!j->taken && !j->done) {
            job = j.get();
            return true;
          }
        return false;
      });
      if (!job) return;
      job->taken = true;
      lock.unlock();
      Unpack(*job, buffer);
      lock.lock();
      job->done = true;
      --busy_;
      job_done_.notify_all();
    }
  }

  // Unpacks the chunk to its place. Output beyond or short of the size its index declared is
  // damage, whatever the decoder says of it.
  void Unpack(Job& job, Bytes& buffer) {
    ChunkInput input(source_, cipher_, job.chunk);
    uint64_t at = job.place;
    const uint64_t end = job.place + job.size;
    bool overrun = false;
    const auto write = [&] {
      if (buffer.empty()) return true;
      const bool written = sink_(at, buffer.data(), buffer.size());
      at += buffer.size();
      buffer.clear();
      return written;
    };
    XzStatus status = XzDecodeTo(input.Slices(), job.payload, [&](const uint8_t* p, size_t n) {
      if (n > end - at - buffer.size()) {
        overrun = true;
        return false;
      }
      while (n > 0) {
        const size_t take = std::min(n, kWriteBlock - buffer.size());
        buffer.insert(buffer.end(), p, p + take);
        p += take;
        n -= take;
        if (buffer.size() == kWriteBlock && !write()) return false;
      }
      return true;
    });
    if (status == XzStatus::kOk && !write()) status = XzStatus::kSinkFailed;
    buffer.clear();
    if (status == XzStatus::kInputFailed) job.result = input.failure();
    else if (status == XzStatus::kSinkFailed && !overrun) job.result = ArchiveResult::SinkFailed();
    else if (status != XzStatus::kOk || at != end) job.result = ArchiveResult::Corrupt(corrupt::kChunkUnpack);
  }

  const SetupHeader& h_;
  ArchiveSource& source_;  // read by the calling thread and the workers at once
  const std::optional<Blowfish> cipher_;
  const PlacedSink& sink_;
  const size_t threads_;
  uint64_t next_place_ = 0;  // where the next chunk read goes; the calling thread's own
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in archive order
  size_t busy_ = 0;                        // jobs queued or being unpacked
  bool closing_ = false;
};

}  // namespace

ArchiveResult UnpackArchive(const SetupHeader& h, bool xz_chunks, ArchiveSource& source, const OutputSink& sink,
                            const ArchiveProgress& progress) {
  ChunkReader reader(h, source);
  const std::optional<Blowfish> cipher = ChunkCipher(h);
  while (!reader.done()) {
    CheckedChunk c;
    reader.Next(c);
    if (!c.failure.ok()) return c.failure;
    ChunkInput input(source, cipher, c);
    uint64_t payload = 0;
    ArchiveResult result = input.Open(payload);
    if (result.ok()) result = UnpackToSink(xz_chunks, input, payload, sink);
    if (!result.ok()) return result;
    if (progress.on_chunk) progress.on_chunk(c.end_at, uint64_t(h.archive_size));
  }
  return {};
}

ArchiveResult UnpackArchiveToPlaces(const SetupHeader& h, bool xz_chunks, ArchiveSource& source, const PlacedSink& sink,
                                    const ArchiveProgress& progress, unsigned threads) {
  // Stored chunks need no work that threads could share.
  if (threads <= 1 || !xz_chunks) {
    uint64_t at = 0;
    return UnpackArchive(h, xz_chunks, source, [&](const uint8_t* p, size_t n) {
      const bool written = sink(std::exchange(at, at + n), p, n);
      if (progress.on_pulse) progress.on_pulse();
      return written;
    }, progress);
  }
  ParallelUnpacker unpacker(h, source, sink, threads);
  return unpacker.Run(progress);
}

}  // namespace halberd::format
