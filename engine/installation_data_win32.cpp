#include "engine/installation_data.h"

#include <windows.h>
#include <wintrust.h>
#include <softpub.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "engine/corrupt_installer.h"
#include "engine/disk_space.h"
#include "engine/exit_routine.h"
#include "engine/progress.h"
#include "engine/run_state.h"
#include "engine/trust_call.h"
#include "engine/trust_classes.h"
#include "foundation/fatal_error.h"
#include "foundation/format/corrupt_codes.h"
#include "foundation/format/crc32.h"
#include "foundation/format/product_flags.h"
#include "foundation/fs_redirection.h"
#include "foundation/program_path.h"
#include "foundation/system_error_text.h"
#include "foundation/system_library.h"
#include "foundation/tl_file.h"

namespace halberd::engine {

namespace corrupt = format::corrupt;
using format::Bytes;

namespace {

constexpr char kNoInstallationData[] =
    "This program performs installations and uninstallations.\r\nThere is no installation data present.\r\n"
    "No uninstallation parameters were specified.\r\n\r\nYou should not delete this program or execute it directly.";

// The program file, opened read-only and shared, read at positions without moving its pointer.
bool OpenProgramFile(FileW& file, const std::wstring& path) {
  return file.Open(path, kOpenExisting | kNoWriteAccess | kShareRead | kShareWrite | kWidePath, 0) == 0;
}

// A failed read leaves its error as the thread's last error, for the report.
bool ReadAt(const FileW& file, uint64_t position, uint8_t* buffer, size_t n) {
  const DWORD error = file.ReadAt(int64_t(position), buffer, n);
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

// The archive in the program file from `start` on. Each read names its position, so that the
// unpacking workers read at once. A failed read is reported by the unpacker's result, so that the
// run ends after the unpacker has stopped its workers.
class FileArchiveSource : public format::ArchiveSource {
 public:
  FileArchiveSource(const FileW& file, uint64_t start, uint64_t size) : file_(file), start_(start), size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, uint8_t* buffer, size_t n) override {
    return offset <= size_ && n <= size_ - offset && file_.ReadAt(int64_t(start_ + offset), buffer, n) == ERROR_SUCCESS;
  }

 private:
  const FileW& file_;
  uint64_t start_;
  uint64_t size_;
};

}  // namespace

InstallationData& Installation() {
  static InstallationData data;
  return data;
}

InstallationData& OpenInstallationData() {
  InstallationData& d = Installation();
  d.program_path = ProgramPath();
  FileW& file = d.program;
  if (!OpenProgramFile(file, d.program_path)) CorruptInstaller(corrupt::kSeekFailed, true);
  d.program_size = uint64_t(file.Size());

  Bytes head(std::min<uint64_t>(format::kPeHeaderReadSize, d.program_size));
  if (!ReadAt(file, 0, head.data(), head.size())) CorruptInstaller(corrupt::kPeOffset, true);
  bool found = false;
  int code = format::LocateSetupSection(head.data(), head.size(), d.layout, d.section, found);
  if (code) CorruptInstaller(code);
  if (!found) FatalError(kNoInstallationData);
  d.certificates = format::FindCertificateTable(head.data(), head.size(), d.layout);
  if (d.section.raw_position == 0) CorruptInstaller(corrupt::kNoRawData);
  if (!file.Seek(int64_t(d.section.raw_position)) || d.section.raw_position > d.program_size)
    CorruptInstaller(corrupt::kSeekFailed, true);

  // The header is read where the loader mapped the section; only the mapped bytes are read.
  d.mapped = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr)) + d.section.virtual_address;
  d.mapped_size = std::min(d.section.virtual_size, d.section.raw_size);
  code = format::ParseSetupHeader(d.mapped, d.mapped_size, d.header);
  if (code == format::kVersionMismatch) {
    std::string name = kOwnCaptionA;
    FatalError("The installer version (" + std::string(kInstallerVersion) + ") does not match the version of " + name +
               " (" + d.header.version + ").  Close all applications and reinstall " + name + ".");
  }
  if (code) CorruptInstaller(code);
  Run().ProductFlags2 = d.header.flags2;
  return d;
}

Bytes UnpackSetupScript(const InstallationData& d) {
  Bytes script;
  int code = format::UnpackScript(d.header, d.mapped + d.header.script_offset, script);
  if (code) CorruptInstaller(code);
  return script;
}

void CheckSetupScriptCrc(const InstallationData& d, const Bytes& script) {
  if (!format::ScriptCrcMatches(d.header, script)) CorruptInstaller(corrupt::kScriptCrc);
}

namespace {

// Verifies the Authenticode signature with the system trust provider; no user interface,
// revocation checked over the whole chain. The provider reads the file through the run's own
// handle, so that the signature checked is that of the file the run reads.
TrustClass VerifySignature(const std::wstring& path, const FileW& program, DWORD& last_error) {
  last_error = 0;
  {
    FileW probe;
    int open_error = probe.Open(path, kOpenExisting | kNoWriteAccess | kShareRead | kShareWrite | kWidePath, 0);
    if (open_error) return ClassifyUnopenedFile(open_error);
  }
  using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
  auto verify = SystemFunction<WinVerifyTrustFn>(L"wintrust.dll", "WinVerifyTrust");
  if (!verify) return kTrustProviderMissing;
  // On a thread of its own: a fault inside the provider is class 15, not the end of the process.
  TrustClass c = CallTrustProvider(
      [&]() -> LONG {
        WINTRUST_FILE_INFO file_info{};
        file_info.cbStruct = sizeof file_info;
        file_info.pcwszFilePath = path.c_str();
        file_info.hFile = program.Handle();
        WINTRUST_DATA data{};
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file_info;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        LONG result = verify(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        const DWORD error = GetLastError();
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        verify(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        SetLastError(error);
        return result;
      },
      last_error);
  SetLastError(last_error);
  return c;
}

}  // namespace

void CheckProgramIntegrity(InstallationData& d, int integrity_mode) {
  d.image.assign(d.section.raw_position, 0);
  if (!ReadAt(d.program, 0, d.image.data(), d.image.size())) CorruptInstaller(corrupt::kImageRead, true);
  if (integrity_mode == 1) {
    // Signing rewrites the checksum and the certificate entry; the CRC leaves both out.
    uint32_t crc = 0;
    if (!format::ImageCrc(d.image.data(), d.image.size(), d.layout, crc) || crc != d.header.image_crc)
      CorruptInstaller(corrupt::kImageCrc);
  } else if (integrity_mode == 2) {
    DWORD last_error = 0;
    TrustClass c = VerifySignature(d.program_path, d.program, last_error);
    if (TrustFailureStopsRun(c, last_error)) {
      SetLastError(last_error);
      CorruptInstaller(corrupt::kSignatureBase + c, true);
    }
  }
}

namespace {

enum class ImageFailure { kNone, kRead, kLayout };

// Turns the program file before the section into the uninstaller image: the bytes after the
// section are appended and the section is taken out of the headers.
ImageFailure MakeUninstallerImage(const InstallationData& d, Bytes& image) {
  Bytes tail;
  const uint64_t end = uint64_t(d.section.raw_position) + d.section.raw_size;
  if (d.program_size > end) {
    tail.resize(size_t(d.program_size - end));
    if (!ReadAt(d.program, end, tail.data(), tail.size())) return ImageFailure::kRead;
  }
  return format::StripSection(image, d.layout, d.section, tail) ? ImageFailure::kNone : ImageFailure::kLayout;
}

}  // namespace

// The image before the section has served the integrity check. A stripped uninstaller is made
// from it here, so that a damaged layout ends the run before anything is installed, and then
// released with it: only its size and CRC are kept, and the closing phase makes it again.
void PrepareUninstallerImage(InstallationData& d) {
  Bytes image = std::exchange(d.image, {});
  d.uninstaller_from_image = (d.header.flags2 & format::kFlags2StripUninstaller) != 0;
  if (!d.uninstaller_from_image) return;
  switch (MakeUninstallerImage(d, image)) {
    case ImageFailure::kNone:
      break;
    case ImageFailure::kRead:
      CorruptInstaller(corrupt::kUninstallerImage, true);
    case ImageFailure::kLayout:
      CorruptInstaller(corrupt::kUninstallerImage);
  }
  d.uninstaller_image_size = image.size();
  d.uninstaller_image_crc = format::Crc32(image.data(), image.size());
}

uint64_t UninstallerImageSize(const InstallationData& d) {
  return d.uninstaller_from_image ? d.uninstaller_image_size : d.program_size;
}

bool ReadUninstallerImage(const InstallationData& d, Bytes& image) {
  image.assign(d.section.raw_position, 0);
  if (!ReadAt(d.program, 0, image.data(), image.size())) return false;
  const ImageFailure failure = MakeUninstallerImage(d, image);
  if (failure == ImageFailure::kRead) return false;
  if (failure == ImageFailure::kLayout || image.size() != d.uninstaller_image_size ||
      format::Crc32(image.data(), image.size()) != d.uninstaller_image_crc) {
    SetLastError(ERROR_FILE_CORRUPT);
    return false;
  }
  return true;
}

bool CopyProgramFile(const InstallationData& d, FileW& out) {
  constexpr uint64_t kPiece = 1 << 20;
  Bytes piece(size_t(std::min(kPiece, d.program_size)));
  for (uint64_t at = 0; at < d.program_size;) {
    const size_t n = size_t(std::min(kPiece, d.program_size - at));
    if (!ReadAt(d.program, at, piece.data(), n) || !out.Write(piece.data(), int64_t(n))) return false;
    at += n;
  }
  return true;
}

namespace {

// Workers that unpack chunks into the extraction file: one per processor, at most three, so that
// their decoders (a dictionary of 4 MiB each at the pack tool's defaults) stay within a few
// tens of megabytes.
unsigned DecodeThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n < 2 ? 1 : std::min(n, 3u);
}

// Ends the run when checking or unpacking the archive failed, with the report of its kind: damage
// names its corrupt code, a failed read of the program file its size and position, a refused
// write the extraction file's error.
void EndOnArchiveFailure(const format::ArchiveResult& result, uint64_t archive_start) {
  switch (result.outcome) {
    case format::ArchiveOutcome::kOk:
      return;
    case format::ArchiveOutcome::kCorrupt:
      CorruptInstaller(result.corrupt_code);
    case format::ArchiveOutcome::kSourceReadFailed:
      FatalError(format::ArchiveReadFailureMessage(result.read_size, archive_start + result.read_offset));
    case format::ArchiveOutcome::kSinkFailed:
      FatalError("Failed to write to the extraction file.\r\n\r\n" + WideToAnsi(SystemErrorText(GetLastError())));
  }
}

}  // namespace

std::shared_ptr<FileW> UnpackArchive(const InstallationData& d, int archive_source, bool xz_chunks) {
  const format::SetupHeader& h = d.header;
  uint64_t start = uint64_t(d.section.raw_position) + h.archive_offset;
  // Up to the file's end, or to a signature's certificate table.
  uint64_t available = format::FileArchiveBytes(uint64_t(h.archive_size), d.program_size, start, d.certificates);
  // An archive in the section is read from the program file too, the bytes the loader mapped
  // there: walking the mapping would leave every page of a large archive resident, while reads
  // hold a chunk or two at a time.
  if (archive_source == 0) available = format::SectionArchiveBytes(h, d.mapped_size);
  auto source = std::make_unique<FileArchiveSource>(d.program, start, available);
  EndOnArchiveFailure(format::VerifyArchive(h, *source, &ProgressPulse), start);

  auto extraction = std::make_shared<FileW>();
  int open_error = extraction->Open(L"", kCreateAlways | kPathNewTempFile | kWidePath, FILE_ATTRIBUTE_TEMPORARY);
  if (open_error) {
    char message[96];
    std::snprintf(message, sizeof message, "Failed to create the temporary extraction file, code %d", open_error);
    FatalError(message);
  }
  std::wstring path = extraction->Path();
  // Registered before the first byte is written, so a crashed run cannot leave it behind.
  ScheduleDeleteAtRestart(path);
  AtExitRun([extraction, path] {
    extraction->Close();
    RemoveFile(path, kDeleteMissingIsSuccess);
  });

  format::ArchiveProgress progress;
  progress.on_chunk = [](uint64_t consumed, uint64_t total) {
    SetProgress(format::ExtractionProgressPercent(consumed, total));
  };
  progress.on_pulse = &ProgressPulse;
  // The workers write at once, each at its own places, through the handle: a write names its
  // position, so none moves the file pointer under another. A failed write's error is the
  // worker's; the first one is kept for the report.
  std::atomic<DWORD> write_error{ERROR_SUCCESS};
  const format::ArchiveResult result = format::UnpackArchiveToPlaces(h, xz_chunks, *source,
      [&](uint64_t place, const uint8_t* p, size_t n) {
        const DWORD error = extraction->WriteAt(int64_t(place), p, n);
        if (error == ERROR_SUCCESS) return true;
        DWORD none = ERROR_SUCCESS;
        write_error.compare_exchange_strong(none, error);
        return false;
      }, progress, DecodeThreads());
  if (result.outcome == format::ArchiveOutcome::kSinkFailed) SetLastError(write_error.load());
  EndOnArchiveFailure(result, start);
  return extraction;
}

uint64_t DiskSpaceNeededFor(const InstallationData& d, const std::wstring& target_folder, uint64_t extra_space) {
  uint32_t cluster = kDefaultClusterSize;
  if (target_folder.size() >= 2 && target_folder[1] == L':' && iswalpha(target_folder[0])) {
    wchar_t root[] = {target_folder[0], L':', L'\\', 0};
    DWORD sectors_per_cluster, bytes_per_sector, free_clusters, clusters;
    if (GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters))
      cluster = sectors_per_cluster * bytes_per_sector;
  }
  return DiskSpaceNeeded(d.header.file_sizes, cluster, UninstallerImageSize(d), extra_space);
}

}  // namespace halberd::engine
