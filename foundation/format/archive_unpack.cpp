// Unpacking the archive's chunks into the extraction stream, in one thread, or with workers that
// unpack the next chunks ahead, each to its own place. The source is read on the calling thread
// only (a file source moves one file pointer), and every code a chunk gives is handed back in
// archive order, so the codes and the progress are the same as in one thread.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/format/corrupt_codes.h"
#include "foundation/format/crc32.h"
#include "foundation/format/setup_data.h"

namespace halberd::format {

namespace {

// One chunk as read from the source: checked length and CRC, the stored bytes in place or copied.
struct StoredChunk {
  ArchiveResult failure;  // a damaged head or length (61-63) or a failed read: nothing after it is read
  const uint8_t* data = nullptr;
  size_t size = 0;
  Bytes copy;           // the stored bytes when they are not available in place
  bool deciphered = false;
  uint64_t end_at = 0;  // archive bytes consumed once this chunk is done
};

class ChunkReader {
 public:
  ChunkReader(const SetupHeader& h, ArchiveSource& source) : h_(h), source_(source) {}
  bool done() const { return at_ >= uint64_t(h_.archive_size); }

  void Next(StoredChunk& c) {
    const uint64_t total = uint64_t(h_.archive_size);
    uint8_t head[8];
    if (total - at_ < 8) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkOverrun));
    if (!source_.Read(at_, head, 8)) return Fail(c, ArchiveResult::ReadFailed(at_, 8));
    int32_t stored = int32_t(LoadU32(head));
    uint32_t crc = LoadU32(head + 4);
    at_ += 8;
    if (stored <= 0) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkLength));
    if (uint64_t(stored) > total - at_) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkOverrun));
    // Enciphered chunks are deciphered in place, so they always need their own copy.
    c.data = h_.enciphered ? nullptr : source_.View(at_, size_t(stored));
    if (!c.data) {
      c.copy.resize(size_t(stored));
      if (!source_.Read(at_, c.copy.data(), c.copy.size())) return Fail(c, ArchiveResult::ReadFailed(at_, c.copy.size()));
      c.data = c.copy.data();
    }
    c.size = size_t(stored);
    if (Crc32(c.data, c.size) != crc) return Fail(c, ArchiveResult::Corrupt(corrupt::kChunkCrc));
    at_ += uint64_t(stored);
    c.end_at = at_;
  }

 private:
  void Fail(StoredChunk& c, ArchiveResult failure) {
    c.failure = failure;
    at_ = uint64_t(h_.archive_size);  // nothing after a damaged head is read
  }
  const SetupHeader& h_;
  ArchiveSource& source_;
  uint64_t at_ = 0;
};

// Deciphers when the archive is enciphered. The CRC held, so a block that breaks the cipher's
// length rules was packed wrongly.
bool Decipher(const SetupHeader& h, StoredChunk& c) {
  if (!h.enciphered || c.deciphered) return true;
  if (!DecipherBlock(c.copy, h.cipher_key.data())) return false;
  c.deciphered = true;
  c.data = c.copy.data();
  c.size = c.copy.size();
  return true;
}

// Deciphers and unpacks one chunk straight into the sink.
ArchiveResult UnpackToSink(const SetupHeader& h, bool xz_chunks, StoredChunk& c, const OutputSink& sink) {
  if (!Decipher(h, c)) return ArchiveResult::Corrupt(corrupt::kChunkUnpack);
  if (xz_chunks) {
    XzStatus status = XzDecodeTo(c.data, c.size, sink);
    if (status == XzStatus::kSinkFailed) return ArchiveResult::SinkFailed();
    if (status != XzStatus::kOk) return ArchiveResult::Corrupt(corrupt::kChunkUnpack);
  } else if (c.size > 0 && !sink(c.data, c.size)) {
    return ArchiveResult::SinkFailed();
  }
  return {};
}

// Unpacks the chunks with workers, each writing its chunk's output straight to its place: the
// calling thread reads each chunk and gives it its place from the unpacked size its index
// declares, so no chunk is held unpacked, only a worker's decoder and a small write buffer.
class ParallelUnpacker {
 public:
  ParallelUnpacker(const SetupHeader& h, const PlacedSink& sink, unsigned threads)
      : h_(h), sink_(sink), threads_(threads) {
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

  ArchiveResult Run(ArchiveSource& source, const ArchiveProgress& progress) {
    ChunkReader reader(h_, source);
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
    StoredChunk chunk;
    uint64_t place = 0;  // of its output in the whole output
    uint64_t size = 0;   // of its output, as its index declares it
    ArchiveResult result;
    bool taken = false;
    bool done = false;
  };

  // A worker gathers its output into writes of this size.
  static constexpr size_t kWriteBlock = 256 * 1024;
  // Finished chunks wait at no cost for their turn to be reported; this bounds how far the
  // workers run ahead of a slow chunk.
  static constexpr size_t kJobsAheadPerWorker = 4;

  // Reads chunks and gives them their places while a worker is free. A damaged chunk, a failed
  // read or a chunk whose index cannot be read is queued as it is and reported in its turn, and
  // nothing after it is read: the chunks after it have no place.
  void ReadAhead(ChunkReader& reader, bool& reading) {
    while (reading && !reader.done() && Room()) {
      auto job = std::make_unique<Job>();
      reader.Next(job->chunk);
      if (!job->chunk.failure.ok()) {
        job->result = job->chunk.failure;
      } else if (!Decipher(h_, job->chunk) || !XzUnpackedSize(job->chunk.data, job->chunk.size, job->size) ||
                 job->size > UINT64_MAX - next_place_) {
        job->result = ArchiveResult::Corrupt(corrupt::kChunkUnpack);
      } else {
        job->place = std::exchange(next_place_, next_place_ + job->size);
      }
      job->done = !job->result.ok();
      if (job->done) reading = false;
      Queue(std::move(job));
    }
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
    XzStatus status = XzDecodeTo(job.chunk.data, job.chunk.size, [&](const uint8_t* p, size_t n) {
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
    if (status == XzStatus::kSinkFailed && !overrun) job.result = ArchiveResult::SinkFailed();
    else if (status != XzStatus::kOk || at != end) job.result = ArchiveResult::Corrupt(corrupt::kChunkUnpack);
    job.chunk.copy = Bytes();  // the stored bytes are not needed any more
  }

  const SetupHeader& h_;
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
  while (!reader.done()) {
    StoredChunk c;
    reader.Next(c);
    if (!c.failure.ok()) return c.failure;
    ArchiveResult result = UnpackToSink(h, xz_chunks, c, sink);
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
  ParallelUnpacker unpacker(h, sink, threads);
  return unpacker.Run(source, progress);
}

}  // namespace halberd::format
