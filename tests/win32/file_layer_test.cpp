// The file layer on a real file system (Wine): open modes and their failure codes, reading and
// writing, memory mode, locks, times, temporary folder and names, folders, deletion flags and
// attributes. Each test works in a fresh folder of its own under the temporary folder.
#include "foundation/tl_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fatal_error.h"
#include "tests/win32/test_support.h"

using halberd::test::DeleteTree;
using halberd::test::Exists;
using halberd::test::GetFile;
using halberd::test::RawGet;
using halberd::test::SystemTempPath;

using namespace halberd;

namespace {

void PutFile(const std::wstring& path, const std::string& contents, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  if (!contents.empty()) WriteFile(h, contents.data(), DWORD(contents.size()), &written, nullptr);
  CloseHandle(h);
  ASSERT_EQ(written, contents.size());
  if (attributes != FILE_ATTRIBUTE_NORMAL) ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
}

// Wine keeps the read-only attribute in the Unix permission bits, which do not stop root from
// writing; such rows are left out there.
bool ReadOnlyStopsWriting(const std::wstring& read_only_file) {
  HANDLE h = CreateFileW(read_only_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

// Wine cannot keep creation times on Linux file systems.
bool RunningUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// A handle that holds a file open without sharing, as another program would.
HANDLE HoldExclusively(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A drive letter that names no drive.
wchar_t MissingDriveLetter() {
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    wchar_t root[] = {letter, L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

class FileLayer : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    folder_ = SystemTempPath() + L"\\halberd-fl-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter);
    DeleteTree(folder_);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override {
    SetFatalErrorHook(nullptr);
    DeleteTree(folder_);
  }
  std::wstring In(const std::wstring& name) const { return folder_ + L"\\" + name; }

  std::wstring folder_;
};

// ---------------------------------------------------------------------------------------------
// Open

TEST_F(FileLayer, OpenFailuresMapToFileErrorCodes) {
  PutFile(In(L"existing.txt"), "x");
  PutFile(In(L"readonly.txt"), "x", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryW(In(L"sub").c_str(), nullptr));
  wchar_t missing_drive = MissingDriveLetter();
  ASSERT_NE(missing_drive, 0);

  struct Case { std::wstring path; uint32_t mode; int code; DWORD system_error; };
  const Case cases[] = {
      {In(L"sub\\"), kOpenOrCreate, file_error::kInvalidName, 123},
      {L"", kOpenOrCreate, file_error::kInvalidName, 123},
      {In(L"a|b.txt"), kOpenOrCreate, file_error::kInvalidName, 123},
      {In(L"sub"), kOpenOrCreate, file_error::kIsFolder, 0x80004005},
      {In(L"sub"), kOpenExisting | kNoReadAccess, file_error::kIsFolder, 0x80004005},
      {In(L"readonly.txt"), kOpenExisting, file_error::kReadOnly, 5},
      {In(L"readonly.txt"), kCreateAlways | kNoReadAccess, file_error::kReadOnly, 5},
      {In(L"missing.txt"), kOpenExisting, file_error::kFileNotFound, 2},
      {In(L"nowhere\\missing.txt"), kOpenOrCreate, file_error::kFolderNotFound, 3},
      {std::wstring(1, missing_drive) + L":\\folder\\file.txt", kOpenOrCreate, file_error::kNoSuchDrive, 15},
      {In(L"existing.txt"), kCreateNew, file_error::kAlreadyExists, 80},
      {L"", kPathInTempFolder, file_error::kInvalidName, 123},
      {In(L"x.txt"), 0xC0000000u, file_error::kInvalidParameter, 87},  // no such path kind
  };
  bool read_only_enforced = ReadOnlyStopsWriting(In(L"readonly.txt"));
  if (!read_only_enforced) std::printf("note: read-only files are writable here; code 13 is not checked\n");
  for (const Case& c : cases) {
    if (c.code == file_error::kReadOnly && !read_only_enforced) continue;
    FileW file;
    EXPECT_EQ(file.Open(c.path, c.mode), c.code) << c.path.c_str() << " mode " << std::hex << c.mode;
    EXPECT_EQ(GetLastError(), c.system_error) << c.path.c_str();
    EXPECT_EQ(file.LastErrorText(), FileErrorText(c.code)) << c.path.c_str();
    EXPECT_FALSE(file.IsOpen());
  }
  // The read-only file is still readable, and the missing one was not created on the way.
  FileW file;
  EXPECT_EQ(file.Open(In(L"readonly.txt"), kOpenExisting | kNoWriteAccess), file_error::kSuccess);
  EXPECT_FALSE(Exists(In(L"missing.txt")));
  // A narrow path with the wide-path bit is a caller's mistake.
  EXPECT_EQ(file.Open(std::string("x.txt"), kWidePath), file_error::kInvalidParameter);
}

TEST_F(FileLayer, SystemErrorsOfAnOpenMapToCodes) {
  // Every row of the mapping, including those a test cannot provoke here (a full handle table,
  // a drive that is not ready, network failures, and read-only files under Wine as root).
  PutFile(In(L"readonly.txt"), "x", FILE_ATTRIBUTE_READONLY);
  PutFile(In(L"plain.txt"), "x");
  ASSERT_TRUE(CreateDirectoryW(In(L"sub").c_str(), nullptr));
  const std::wstring missing_drive = std::wstring(1, MissingDriveLetter()) + L":\\f.txt";
  struct Case { DWORD error; std::wstring path; bool write; int code; };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, In(L"missing.txt"), true, file_error::kFileNotFound},
      {ERROR_FILE_NOT_FOUND, In(L"bad|name.txt"), true, file_error::kInvalidName},
      {ERROR_PATH_NOT_FOUND, In(L"sub"), true, file_error::kIsFolder},
      {ERROR_PATH_NOT_FOUND, missing_drive, true, file_error::kNoSuchDrive},
      {ERROR_PATH_NOT_FOUND, In(L"nowhere\\f.txt"), true, file_error::kFolderNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, In(L"plain.txt"), true, file_error::kTooManyOpen},
      {ERROR_ACCESS_DENIED, In(L"sub"), false, file_error::kIsFolder},
      {ERROR_ACCESS_DENIED, In(L"readonly.txt"), true, file_error::kReadOnly},
      {ERROR_ACCESS_DENIED, In(L"readonly.txt"), false, file_error::kAccessDenied},
      {ERROR_ACCESS_DENIED, In(L"plain.txt"), true, file_error::kAccessDenied},
      {ERROR_INVALID_DRIVE, In(L"plain.txt"), true, file_error::kNoSuchDrive},
      {ERROR_NOT_READY, In(L"plain.txt"), true, file_error::kNotReady},
      {ERROR_SHARING_VIOLATION, In(L"plain.txt"), true, file_error::kLocked},
      {ERROR_LOCK_VIOLATION, In(L"plain.txt"), true, file_error::kLocked},
      {ERROR_REM_NOT_LIST, L"\\\\srv\\share\\f", true, file_error::kBadNetworkPath},
      {ERROR_BAD_NETPATH, L"\\\\srv\\share\\f", true, file_error::kBadNetworkPath},
      {ERROR_NETNAME_DELETED, L"\\\\srv\\share\\f", true, file_error::kBadNetworkPath},
      {ERROR_NETWORK_ACCESS_DENIED, L"\\\\srv\\share\\f", true, file_error::kBadNetworkPath},
      {ERROR_BAD_NET_NAME, L"\\\\srv\\share\\f", true, file_error::kBadNetworkPath},
      {ERROR_NO_NET_OR_BAD_PATH, L"\\\\srv\\share\\f", true, file_error::kBadNetworkPath},
      {ERROR_FILE_EXISTS, In(L"plain.txt"), true, file_error::kAlreadyExists},
      {ERROR_INVALID_PARAMETER, In(L"plain.txt"), true, file_error::kInvalidParameter},
      {ERROR_INVALID_NAME, In(L"plain.txt"), true, file_error::kInvalidName},
      {ERROR_DISK_FULL, In(L"plain.txt"), true, file_error::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorFromOpenFailure(c.error, c.path, c.write), c.code) << c.error << " " << c.path.c_str();
  }
}

TEST_F(FileLayer, LockedFileGivesCode5AfterTheRetries) {
  PutFile(In(L"locked.txt"), "data");
  HANDLE holder = HoldExclusively(In(L"locked.txt"));
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  for (uint32_t extra : {0u, kNoSharingRetry, kRetryOnce}) {
    FileW file;
    EXPECT_EQ(file.Open(In(L"locked.txt"), kOpenExisting | extra), file_error::kLocked) << extra;
    EXPECT_EQ(GetLastError(), 32u);
    EXPECT_EQ(file.LastSystemError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(file.LastErrorText(), "The file is locked by another application.");
  }
  CloseHandle(holder);
}

TEST_F(FileLayer, RetriesOutlastABriefLock) {
  PutFile(In(L"brief.txt"), "data");
  // Sharing retries (five, 100 ms apart), and the single retry after 150 ms of kRetryOnce.
  for (uint32_t mode : {kOpenExisting, kOpenExisting | kNoSharingRetry | kRetryOnce}) {
    HANDLE holder = HoldExclusively(In(L"brief.txt"));
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread release([holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      CloseHandle(holder);
    });
    FileW file;
    EXPECT_EQ(file.Open(In(L"brief.txt"), mode), file_error::kSuccess) << std::hex << mode;
    release.join();
  }
}

TEST_F(FileLayer, SharingFollowsTheWideningRules) {
  PutFile(In(L"shared.txt"), "data");
  auto other_can_open = [&](DWORD access) {
    HANDLE h = CreateFileW(In(L"shared.txt").c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  struct Case { uint32_t mode; bool other_reads; bool other_writes; };
  const Case cases[] = {
      {kOpenExisting, false, false},
      {kOpenExisting | kShareRead, true, false},  // reads and writes: no widening
      {kOpenExisting | kNoWriteAccess | kShareRead, true, true},  // read-only sharing reading shares writing
      {kOpenExisting | kNoReadAccess | kShareWrite, true, true},  // write-only sharing writing shares reading
      {kOpenExisting | kNoReadAccess | kShareRead, true, false},
  };
  for (const Case& c : cases) {
    FileW file;
    ASSERT_EQ(file.Open(In(L"shared.txt"), c.mode), file_error::kSuccess);
    EXPECT_EQ(other_can_open(GENERIC_READ), c.other_reads) << std::hex << c.mode;
    EXPECT_EQ(other_can_open(GENERIC_WRITE), c.other_writes) << std::hex << c.mode;
  }
}

TEST_F(FileLayer, DispositionsAndAfterOpenSteps) {
  PutFile(In(L"f.txt"), "0123456789");
  FileW file;
  ASSERT_EQ(file.Open(In(L"f.txt"), kOpenOrCreate), file_error::kSuccess);
  EXPECT_EQ(file.Size(), 10);  // kept
  ASSERT_EQ(file.Open(In(L"f.txt"), kOpenExisting | kSeekToEnd), file_error::kSuccess);
  EXPECT_EQ(file.Position(), 10);
  ASSERT_EQ(file.Open(In(L"f.txt"), kCreateAlways), file_error::kSuccess);
  EXPECT_EQ(file.Size(), 0);  // truncated
  ASSERT_EQ(file.Open(In(L"new.txt"), kCreateNew | kCloseAfterOpen), file_error::kSuccess);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Path(), In(L"new.txt"));
  EXPECT_TRUE(FileExists(In(L"new.txt")));

  // Handles are inherited by child processes only when asked.
  for (bool inheritable : {false, true}) {
    ASSERT_EQ(file.Open(In(L"f.txt"), kOpenExisting | (inheritable ? kInheritable : 0)), file_error::kSuccess);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(file.Handle(), &flags));
    EXPECT_EQ((flags & HANDLE_FLAG_INHERIT) != 0, inheritable);
  }
}

TEST_F(FileLayer, EightBitPathsAreUtf8AfterABarElseSystemCodePage) {
  std::wstring wide_name = L"na\u00efve-\u0416.txt";  // the Cyrillic letter is in no Western code page
  int n = WideCharToMultiByte(CP_UTF8, 0, In(wide_name).c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, In(wide_name).c_str(), -1, utf8.data(), n, nullptr, nullptr);
  FileW file;
  ASSERT_EQ(file.Open("|" + utf8, kCreateNew), file_error::kSuccess);
  EXPECT_EQ(file.Path(), In(wide_name));
  EXPECT_TRUE(FileExists(In(wide_name)));

  n = WideCharToMultiByte(CP_ACP, 0, In(L"plain.txt").c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, In(L"plain.txt").c_str(), -1, ansi.data(), n, nullptr, nullptr);
  ASSERT_EQ(file.Open(ansi, kCreateNew), file_error::kSuccess);
  EXPECT_TRUE(FileExists(In(L"plain.txt")));
}

TEST_F(FileLayer, PathKindsMakeTemporaryFiles) {
  const std::wregex temp_name(L"TLT[0-9A-F ]{4}\\.log");
  FileW file;
  // A new file with the given extension in the temporary folder.
  ASSERT_EQ(file.Open(L"log", kOpenExisting | kPathNewTempFileWithExtension), file_error::kSuccess);
  EXPECT_TRUE(std::regex_match(FileNameOf(file.Path()), temp_name)) << file.Path().c_str();
  EXPECT_EQ(FolderOf(file.Path()), TempFolder());
  EXPECT_TRUE(file.Write("x"));
  EXPECT_TRUE(file.CloseAndDelete(0));
  EXPECT_FALSE(Exists(file.Path()));

  // A new file in a given folder, and one in the folder of a given path.
  ASSERT_EQ(file.Open(folder_, kOpenExisting | kPathNewTempFileInFolder), file_error::kSuccess);
  EXPECT_EQ(FolderOf(file.Path()), folder_);
  EXPECT_EQ(FileNameOf(file.Path()).substr(0, 3), L"TLT");
  ASSERT_EQ(file.Open(In(L"target.dll"), kOpenExisting | kPathNewTempFileBeside), file_error::kSuccess);
  EXPECT_EQ(FolderOf(file.Path()), folder_);
  EXPECT_NE(FileNameOf(file.Path()), L"target.dll");
  ASSERT_EQ(file.Open(L"", kOpenExisting | kPathNewTempFile), file_error::kSuccess);
  EXPECT_EQ(FolderOf(file.Path()), TempFolder());
  EXPECT_TRUE(file.CloseAndDelete(0));

  // A given name inside the temporary folder.
  std::wstring name = FileNameOf(folder_) + L".named";
  ASSERT_EQ(file.Open(name, kCreateAlways | kPathInTempFolder), file_error::kSuccess);
  EXPECT_EQ(file.Path(), TempFolder() + L"\\" + name);
  EXPECT_TRUE(file.CloseAndDelete(0));
}

TEST_F(FileLayer, FatalOpenGoesToTheHook) {
  static std::string message;
  struct HookCalled {};
  SetFatalErrorHook([](const std::string& m) {
    message = m;
    throw HookCalled();
  });
  FileW file;
  EXPECT_THROW(file.Open(In(L"missing.txt"), kOpenExisting | kFatalOnFailure), HookCalled);
  std::wstring wide_path = In(L"missing.txt");
  std::string path(wide_path.begin(), wide_path.end());  // the test folder's path is ASCII
  EXPECT_EQ(message, "Failed to open required file:\r\n" + path + "\r\n\r\nThe file was not found.");
}

TEST_F(FileLayer, FatalErrorWithoutHookExitsWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalError("boom"), testing::ExitedWithCode(-1), "");
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

TEST_F(FileLayer, WriteSeekReadRoundTrip) {
  // More than three 1 MiB pieces, with a pattern that shows a piece written twice or skipped.
  std::string data(3 * 1048576 + 7, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7 + i / 1048576) & 0xFF);
  FileW file;
  ASSERT_EQ(file.Open(In(L"big.bin"), kCreateAlways), file_error::kSuccess);
  ASSERT_TRUE(file.Write(data.data(), int64_t(data.size())));
  EXPECT_EQ(file.Size(), int64_t(data.size()));
  EXPECT_EQ(file.Position(), int64_t(data.size()));

  ASSERT_TRUE(file.Seek(1048570));
  char middle[16];
  ASSERT_TRUE(file.ReadExact(middle, 16));
  EXPECT_EQ(std::string(middle, 16), data.substr(1048570, 16));
  ASSERT_TRUE(file.Seek(-4, SeekOrigin::kCurrent));
  EXPECT_EQ(file.Position(), 1048582);
  ASSERT_TRUE(file.Seek(-3, SeekOrigin::kEnd));
  char tail[8];
  EXPECT_EQ(file.ReadSome(tail, 8), 3);
  EXPECT_EQ(std::string(tail, 3), data.substr(data.size() - 3));
  EXPECT_EQ(file.ReadSome(tail, 8), 0);

  std::string all;
  ASSERT_TRUE(file.ReadAll(all));
  EXPECT_TRUE(all == data);
  file.Close();
  EXPECT_TRUE(GetFile(In(L"big.bin")) == data);
}

// The extraction file is written by several workers at once, each at its own places, and the
// program file read so: blocks written and read out of order and from three threads at once land
// where they were sent and come back as written, a block over 1 MiB too, and a refused write or a
// read cut short gives the system's error without touching the object's text.
TEST_F(FileLayer, WritesAndReadsAtPlacesFromSeveralThreadsAtOnce) {
  constexpr size_t kBlock = 150000;
  constexpr size_t kBlocks = 24;
  std::string data(kBlocks * kBlock + 1500000, '\0');  // the last block is the large one
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 13 + i / kBlock) & 0xFF);
  FileW file;
  ASSERT_EQ(file.Open(In(L"placed.bin"), kCreateAlways), file_error::kSuccess);
  // Three threads at once, each every third block from the end back: no thread moves through the
  // file in order. Gives each thread's first error.
  const auto by_three_threads = [&](const std::function<DWORD(int64_t place, size_t at, size_t size)>& io) {
    std::vector<DWORD> errors(3, 1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        DWORD error = ERROR_SUCCESS;
        for (size_t k = kBlocks + 1; k-- > 0 && error == ERROR_SUCCESS;) {
          if (k % 3 != t) continue;
          const size_t size = k == kBlocks ? data.size() - kBlocks * kBlock : kBlock;
          error = io(int64_t(k * kBlock), k * kBlock, size);
        }
        errors[t] = error;
      });
    }
    for (std::thread& thread : threads) thread.join();
    return errors;
  };
  const std::vector<DWORD> all_succeeded(3, DWORD(ERROR_SUCCESS));
  EXPECT_EQ(by_three_threads([&](int64_t place, size_t at, size_t size) {
    return file.WriteAt(place, data.data() + at, size);
  }), all_succeeded);
  EXPECT_EQ(file.Size(), int64_t(data.size()));
  file.Close();
  EXPECT_TRUE(GetFile(In(L"placed.bin")) == data);

  FileW read_only;
  ASSERT_EQ(read_only.Open(In(L"placed.bin"), kOpenExisting | kNoWriteAccess), file_error::kSuccess);
  EXPECT_EQ(read_only.WriteAt(10, "x", 1), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_only.LastErrorText(), "");
  // Read back the same way.
  std::string read_back(data.size(), '\0');
  EXPECT_EQ(by_three_threads([&](int64_t place, size_t at, size_t size) {
    return read_only.ReadAt(place, read_back.data() + at, size);
  }), all_succeeded);
  EXPECT_TRUE(read_back == data);
  // A read that the file's end cuts short fails, whatever it got.
  char tail[16];
  EXPECT_EQ(read_only.ReadAt(int64_t(data.size()) - 8, tail, sizeof tail), DWORD(ERROR_HANDLE_EOF));
  EXPECT_EQ(read_only.LastErrorText(), "");
  read_only.Close();
  EXPECT_TRUE(GetFile(In(L"placed.bin")) == data);
}

TEST_F(FileLayer, ReadPastEndLeavesThePositionAlone) {
  PutFile(In(L"short.txt"), "0123456789");
  for (uint32_t extra : {0u, kLoadIntoMemory}) {
    FileW file;
    ASSERT_EQ(file.Open(In(L"short.txt"), kOpenExisting | kNoWriteAccess | extra), file_error::kSuccess);
    ASSERT_TRUE(file.Seek(6));
    char buffer[8];
    EXPECT_FALSE(file.ReadExact(buffer, 8));
    EXPECT_EQ(file.LastErrorText(), "Read past end of file");
    EXPECT_EQ(file.Position(), 6) << extra;
    ASSERT_TRUE(file.ReadExact(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
  }
}

TEST_F(FileLayer, ReadAndWriteRefusals) {
  PutFile(In(L"f.txt"), "abc");
  char buffer[4];
  FileW closed;
  FileW read_only;
  ASSERT_EQ(read_only.Open(In(L"f.txt"), kOpenExisting | kNoWriteAccess | kShareRead), file_error::kSuccess);
  FileW write_only;
  ASSERT_EQ(write_only.Open(In(L"f.txt"), kOpenExisting | kNoReadAccess | kShareRead | kShareWrite),
            file_error::kSuccess);

  struct Case { const char* what; FileW* object; std::function<bool()> call; std::string text; DWORD system_error; };
  const Case cases[] = {
      {"negative read", &read_only, [&] { return read_only.ReadExact(buffer, -5); }, "Illegal block size -5", 87},
      {"null read", &read_only, [&] { return read_only.ReadExact(nullptr, 2); }, "read(NULL)", 87},
      {"read closed", &closed, [&] { return closed.ReadExact(buffer, 2); }, "File not open", 6},
      {"read write-only", &write_only, [&] { return write_only.ReadExact(buffer, 2); }, "Read access denied", 5},
      {"zero some", &read_only, [&] { return read_only.ReadSome(buffer, 0) >= 0; }, "Illegal block size 0", 87},
      {"null some", &read_only, [&] { return read_only.ReadSome(nullptr, 2) >= 0; }, "NULL block pointer", 87},
      {"negative write", &write_only, [&] { return write_only.Write(buffer, -1); }, "Illegal write size", 87},
      {"write closed", &closed, [&] { return closed.Write(buffer, 2); }, "File not open", 6},
      {"write read-only", &read_only, [&] { return read_only.Write(buffer, 2); }, "Write access denied", 5},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.system_error) << c.what;
    EXPECT_EQ(c.object->LastErrorText(), c.text) << c.what;
  }
  // Size 0 succeeds at once, even on a closed object.
  EXPECT_TRUE(closed.ReadExact(buffer, 0));
  EXPECT_TRUE(closed.Write(buffer, 0));
  EXPECT_EQ(GetFile(In(L"f.txt")), "abc");
}

TEST_F(FileLayer, MemoryModeServesReadsFromTheLoadedCopy) {
  PutFile(In(L"m.txt"), "original");
  FileW file;
  ASSERT_EQ(file.Open(In(L"m.txt"), kOpenExisting | kLoadIntoMemory | kShareRead | kShareWrite),
            file_error::kSuccess);
  EXPECT_TRUE(file.InMemory());
  {
    HANDLE h = CreateFileW(In(L"m.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(h, "CHANGED!", 8, &written, nullptr);
    CloseHandle(h);
  }
  std::string text;
  ASSERT_TRUE(file.ReadAll(text));
  EXPECT_EQ(text, "original");

  // Writes go through to the file and into the copy, at the memory position.
  ASSERT_TRUE(file.Seek(4));
  ASSERT_TRUE(file.Write("XY"));
  EXPECT_EQ(file.Position(), 6);
  ASSERT_TRUE(file.ReadAll(text));
  EXPECT_EQ(text, "origXYal");
  file.Close();
  EXPECT_EQ(GetFile(In(L"m.txt")), "CHANXYD!");
}

TEST_F(FileLayer, LocksAndViewEndWithClose) {
  PutFile(In(L"l.bin"), "0123456789");
  FileW file;
  ASSERT_EQ(file.Open(In(L"l.bin"), kOpenExisting | kShareRead | kShareWrite), file_error::kSuccess);
  ASSERT_TRUE(file.LockRange(0, 4));
  const uint8_t* view = file.MapView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 10), "0123456789");

  // Byte-range locks are advisory under Wine, so the test asks for the same range from a second
  // handle rather than reading it.
  auto other_can_lock = [&] {
    HANDLE h = CreateFileW(In(L"l.bin").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    BOOL ok = LockFile(h, 2, 0, 1, 0);
    if (ok) UnlockFile(h, 2, 0, 1, 0);
    CloseHandle(h);
    return ok != FALSE;
  };
  EXPECT_FALSE(other_can_lock());
  ASSERT_TRUE(file.LockRange(6, 2));
  ASSERT_TRUE(file.UnlockRange(0, 4));
  EXPECT_TRUE(other_can_lock());
  EXPECT_FALSE(file.UnlockRange(0, 4));  // not held any more
  ASSERT_TRUE(file.LockRange(0, 4));
  file.Close();
  EXPECT_TRUE(other_can_lock());
  // The view and the mapping are gone too: the file can be deleted.
  EXPECT_TRUE(DeleteFileW(In(L"l.bin").c_str()));
}

// The write of an installed file: made under a partial name, moved over its target through the
// handle that made it, and written on after the move.
TEST_F(FileLayer, MoveOverReplacesTheTargetThroughTheOpenHandle) {
  PutFile(In(L"target.txt"), "old contents");
  FileW f;
  ASSERT_EQ(f.Open(In(L"target.txt.part"), kCreateNew | kDeleteAccess | kNoReadAccess), file_error::kSuccess);
  ASSERT_TRUE(f.Write("new "));
  ASSERT_TRUE(f.MoveOver(In(L"target.txt")));
  EXPECT_EQ(f.Path(), In(L"target.txt"));
  EXPECT_FALSE(Exists(In(L"target.txt.part")));
  ASSERT_TRUE(f.Write("contents"));  // the handle follows the file to its new name
  f.Close();
  EXPECT_EQ(GetFile(In(L"target.txt")), "new contents");

  // To a missing name, the file simply takes it.
  ASSERT_EQ(f.Open(In(L"b.part"), kCreateNew | kDeleteAccess | kNoReadAccess), file_error::kSuccess);
  ASSERT_TRUE(f.Write("b"));
  ASSERT_TRUE(f.MoveOver(In(L"b.txt")));
  f.Close();
  EXPECT_EQ(GetFile(In(L"b.txt")), "b");
}

TEST_F(FileLayer, MoveOverThatFailsLeavesThePartialFileForTheCallersCleanUp) {
  ASSERT_TRUE(CreateDirectoryW(In(L"folder").c_str(), nullptr));
  // (A handle opened without kDeleteAccess may not rename on Windows; Wine lets it.)
  struct Case {
    const char* why;
    std::wstring target;
  };
  const Case cases[] = {
      {"a folder is never replaced by a file", In(L"folder")},
      {"the target's folder is missing", In(L"missing\\x.txt")},
  };
  for (const Case& c : cases) {
    FileW f;
    ASSERT_EQ(f.Open(In(L"p.part"), kCreateAlways | kNoReadAccess | kDeleteAccess), file_error::kSuccess) << c.why;
    ASSERT_TRUE(f.Write("partial"));
    EXPECT_FALSE(f.MoveOver(c.target)) << c.why;
    EXPECT_NE(f.LastSystemError(), DWORD(0)) << c.why;
    EXPECT_EQ(f.Path(), In(L"p.part")) << c.why;
    EXPECT_TRUE(f.CloseAndDelete(0)) << c.why;  // the caller's clean-up still finds the partial file
    EXPECT_FALSE(Exists(In(L"p.part"))) << c.why;
  }
  EXPECT_TRUE(FolderExists(In(L"folder")));
}

TEST_F(FileLayer, FileTimesAreSetToTheSecond) {
  FileW file;
  ASSERT_EQ(file.Open(In(L"t.txt"), kCreateAlways), file_error::kSuccess);
  ASSERT_TRUE(file.Write("some text"));
  ASSERT_TRUE(file.SetCreationTime(DateTime{2019, 2, 28, 23, 59, 58}));
  ASSERT_TRUE(file.SetLastWriteTime(DateTime{2021, 7, 4, 6, 5, 9}));
  EXPECT_FALSE(file.SetLastWriteTime(DateTime{2021, 0, 4, 6, 5, 9}));  // no date
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(file.SetLastWriteTime(DateTime{2021, 7, 4, -1, 0, 0}));  // no time
  file.Close();

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(In(L"t.txt").c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME created, written;
  FileTimeToSystemTime(&data.ftCreationTime, &created);
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  if (!RunningUnderWine()) {
    EXPECT_EQ((std::vector<int>{created.wYear, created.wMonth, created.wDay, created.wHour, created.wMinute,
                                created.wSecond, created.wMilliseconds}),
              (std::vector<int>{2019, 2, 28, 23, 59, 58, 0}));
  }
  EXPECT_EQ((std::vector<int>{written.wYear, written.wMonth, written.wDay, written.wHour, written.wMinute,
                              written.wSecond, written.wMilliseconds}),
            (std::vector<int>{2021, 7, 4, 6, 5, 9, 0}));

  // Both in one call.
  ASSERT_EQ(file.Open(In(L"t.txt"), kOpenExisting), file_error::kSuccess);
  ASSERT_TRUE(file.SetCreationAndLastWriteTime(DateTime{2018, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(file.SetCreationAndLastWriteTime(DateTime{2018, 1, 2, -1, 0, 0}));  // no time
  file.Close();
  ASSERT_TRUE(GetFileAttributesExW(In(L"t.txt").c_str(), GetFileExInfoStandard, &data));
  FileTimeToSystemTime(&data.ftCreationTime, &created);
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  if (!RunningUnderWine()) EXPECT_EQ(created.wYear * 10000 + created.wMonth * 100 + created.wDay, 20180102);
  EXPECT_EQ((std::vector<int>{written.wYear, written.wMonth, written.wDay, written.wHour, written.wMinute,
                              written.wSecond}),
            (std::vector<int>{2018, 1, 2, 3, 4, 5}));
}

TEST_F(FileLayer, CloseAndDeleteRemovesOnlyItsOwnFile) {
  FileW file;
  ASSERT_EQ(file.Open(In(L"mine.txt"), kCreateAlways), file_error::kSuccess);
  ASSERT_TRUE(file.Write("x"));
  file.Close();  // an earlier Close does not forget which file it was
  EXPECT_TRUE(file.CloseAndDelete(0));
  EXPECT_FALSE(Exists(In(L"mine.txt")));

  // After a failed open the path names somebody else's file.
  PutFile(In(L"theirs.txt"), "keep me");
  HANDLE holder = HoldExclusively(In(L"theirs.txt"));
  ASSERT_EQ(file.Open(In(L"theirs.txt"), kOpenExisting | kNoSharingRetry), file_error::kLocked);
  CloseHandle(holder);
  EXPECT_FALSE(file.CloseAndDelete(0));
  EXPECT_EQ(GetFile(In(L"theirs.txt")), "keep me");
}

// ---------------------------------------------------------------------------------------------
// Temporary folder and names

TEST_F(FileLayer, TempFolderFallsBackToWindowsTempThenCTemp) {
  EXPECT_TRUE(FolderExists(TempFolder()));
  EXPECT_NE(TempFolder().back(), L'\\');

  ASSERT_TRUE(CreateDirectoryW(In(L"win").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(In(L"win\\temp").c_str(), nullptr));
  EXPECT_EQ(ChooseTempFolder(folder_ + L"\\", In(L"win")), folder_);  // trailing backslash dropped
  EXPECT_EQ(ChooseTempFolder(In(L"missing"), In(L"win")), In(L"win\\temp"));
  EXPECT_EQ(ChooseTempFolder(L"", In(L"win")), In(L"win\\temp"));

  bool had_c_temp = FolderExists(L"c:\\temp");
  EXPECT_EQ(ChooseTempFolder(In(L"missing"), In(L"missing-windows")), L"c:\\temp");
  EXPECT_TRUE(FolderExists(L"c:\\temp"));
  if (!had_c_temp) RemoveDirectoryW(L"c:\\temp");
}

TEST_F(FileLayer, TempNamesAreNewFiles) {
  const std::wregex with_extension(L"TLT[0-9A-F ]{4}\\.log");
  std::wstring a = TempName(folder_, L"log");
  std::wstring b = TempName(folder_, L".log");
  EXPECT_TRUE(std::regex_match(FileNameOf(a), with_extension)) << a.c_str();
  EXPECT_TRUE(std::regex_match(FileNameOf(b), with_extension)) << b.c_str();
  EXPECT_NE(a, b);
  EXPECT_EQ(FolderOf(a), folder_);
  EXPECT_TRUE(FileExists(a));  // the name is taken at once

  std::wstring plain = TempName(folder_);
  EXPECT_EQ(FolderOf(plain), folder_);
  EXPECT_EQ(FileNameOf(plain).substr(0, 3), L"TLT");
  EXPECT_TRUE(FileExists(plain));

  // A missing folder is created; one that cannot be gives no name.
  std::wstring nested = TempName(In(L"x\\y"), L"tmp");
  EXPECT_EQ(FolderOf(nested), In(L"x\\y"));
  EXPECT_TRUE(FileExists(nested));
  EXPECT_EQ(TempName(std::wstring(1, MissingDriveLetter()) + L":\\nowhere", L"tmp"), L"");
}

// ---------------------------------------------------------------------------------------------
// Folders

TEST_F(FileLayer, FolderExistsAndCreateFolderTree) {
  PutFile(In(L"file.txt"), "x");
  EXPECT_TRUE(FolderExists(folder_));
  EXPECT_TRUE(FolderExists(folder_ + L"\\"));
  EXPECT_FALSE(FolderExists(In(L"file.txt")));
  EXPECT_FALSE(FolderExists(In(L"missing")));
  EXPECT_FALSE(FolderExists(In(L"missing\\deeper")));
  EXPECT_FALSE(FolderExists(In(L"file.txt\\sub")));
  EXPECT_FALSE(FolderExists(L" \t\r\n"));
  EXPECT_TRUE(FileExists(In(L"file.txt")));
  EXPECT_FALSE(FileExists(folder_));
  EXPECT_FALSE(FileExists(In(L"missing")));

  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  EXPECT_TRUE(CreateFolderTree(In(L"a\\b\\c")));
  EXPECT_TRUE(FolderExists(In(L"a\\b\\c")));
  wchar_t after[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_STREQ(after, before);  // the existence test puts the current folder back
  EXPECT_TRUE(CreateFolderTree(In(L"a\\b\\c")));
  EXPECT_TRUE(CreateFolderTree(In(L"a\\b\\x\\y\\")));  // below a folder that is there
  EXPECT_TRUE(FolderExists(In(L"a\\b\\x\\y")));

  EXPECT_FALSE(CreateFolderTree(L"  "));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  EXPECT_FALSE(CreateFolderTree(In(L"file.txt\\sub")));
}

TEST_F(FileLayer, RemoveFolderRefusesRootsAndIgnoresShellClutter) {
  for (const wchar_t* root : {L"C:\\", L"C:", L"C:\\\\", L"c:\\\\\\"}) {
    EXPECT_FALSE(RemoveFolder(root)) << root;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME)) << root;
  }

  ASSERT_TRUE(CreateDirectoryW(In(L"only-ini").c_str(), nullptr));
  PutFile(In(L"only-ini\\desktop.ini"), "[.ShellClassInfo]",
          FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  PutFile(In(L"only-ini\\Thumbs.db"), "thumbs");
  EXPECT_TRUE(RemoveFolder(In(L"only-ini\\")));
  EXPECT_FALSE(Exists(In(L"only-ini")));

  // A folder that stays keeps its look.
  ASSERT_TRUE(CreateDirectoryW(In(L"busy").c_str(), nullptr));
  PutFile(In(L"busy\\desktop.ini"), "[.ShellClassInfo]");
  PutFile(In(L"busy\\user.doc"), "work");
  EXPECT_FALSE(RemoveFolder(In(L"busy")));
  EXPECT_TRUE(Exists(In(L"busy\\desktop.ini")));

  EXPECT_FALSE(RemoveFolder(In(L"missing")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// ---------------------------------------------------------------------------------------------
// Deletion and attributes

TEST_F(FileLayer, RemoveFileFlags) {
  struct Case {
    const char* what;
    const wchar_t* name;
    std::string contents;  // "" and no attributes: an empty file; "<none>": no file at all
    DWORD attributes;
    uint32_t flags;
    bool result;
    bool gone;
    DWORD system_error;  // checked when the call fails
  };
  const Case cases[] = {
      {"plain", L"plain.txt", "x", FILE_ATTRIBUTE_NORMAL, 0, true, true, 0},
      {"read-only cleared first", L"ro1.txt", "x", FILE_ATTRIBUTE_READONLY, 0, true, true, 0},
      {"read-only kept", L"ro2.txt", "x", FILE_ATTRIBUTE_READONLY, kDeleteKeepReadOnly, false, false, ERROR_ACCESS_DENIED},
      {"empty only, empty", L"empty.txt", "", FILE_ATTRIBUTE_NORMAL, kDeleteOnlyIfEmpty, true, true, 0},
      {"empty only, not empty", L"full.txt", "x", FILE_ATTRIBUTE_NORMAL, kDeleteOnlyIfEmpty, false, false, ERROR_DIR_NOT_EMPTY},
      {"missing", L"missing.txt", "<none>", 0, 0, false, true, ERROR_FILE_NOT_FOUND},
      {"missing is success", L"missing.txt", "<none>", 0, kDeleteMissingIsSuccess, true, true, 0},
      {"missing folder is success", L"nowhere\\x.txt", "<none>", 0, kDeleteMissingIsSuccess, true, true, 0},
  };
  for (const Case& c : cases) {
    std::wstring path = In(c.name);
    if (c.contents != "<none>") PutFile(path, c.contents, c.attributes);
    EXPECT_EQ(RemoveFile(path, c.flags), c.result) << c.what;
    if (!c.result) EXPECT_EQ(GetLastError(), c.system_error) << c.what;
    EXPECT_EQ(!Exists(path), c.gone) << c.what;
  }
  EXPECT_TRUE(IsReadOnly(In(L"ro2.txt")));
  EXPECT_FALSE(RemoveFile(L""));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(FileLayer, RecycleBinRefusesPatterns) {
  // The shell would expand a pattern and recycle every match.
  PutFile(In(L"a.txt"), "x");
  PutFile(In(L"b.txt"), "x");
  EXPECT_FALSE(RemoveFile(In(L"*.txt"), kDeleteToRecycleBin));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  EXPECT_TRUE(Exists(In(L"a.txt")));
  EXPECT_TRUE(Exists(In(L"b.txt")));
}

// The pending deletions the system keeps for the next restart; the value is put back as it was.
// Other test programs that ctest runs alongside change the list too; the lock keeps them apart.
class PendingDeletions {
 public:
  PendingDeletions() : lock_(CreateMutexW(nullptr, FALSE, L"halberd-tests-pending-restart-operations")) {
    if (lock_) WaitForSingleObject(lock_, 120000);
    had_ = Read(saved_);
  }
  ~PendingDeletions() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      if (had_) {
        RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(saved_.data()),
                       DWORD(saved_.size() * sizeof(wchar_t)));
      } else {
        RegDeleteValueW(key, kValue);
      }
      RegCloseKey(key);
    }
    if (lock_) {
      ReleaseMutex(lock_);
      CloseHandle(lock_);
    }
  }
  // Whether a deletion of `path` is pending (a source naming it followed by an empty target).
  bool Holds(const std::wstring& path) const {
    std::wstring value;
    if (!Read(value)) return false;
    std::wstring wanted = std::wstring(L"\\??\\") + path;
    for (size_t i = 0; i < value.size();) {
      std::wstring source = value.c_str() + i;
      i += source.size() + 1;
      if (i > value.size()) break;
      std::wstring target = value.c_str() + i;
      i += target.size() + 1;
      if (_wcsicmp(source.c_str(), wanted.c_str()) == 0 && target.empty()) return true;
    }
    return false;
  }

 private:
  static constexpr const wchar_t* kKey = L"System\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
  static bool Read(std::wstring& value) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD bytes = 0;
    LONG r = RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, &bytes);
    if (r == ERROR_SUCCESS) {
      value.assign(bytes / sizeof(wchar_t), L'\0');
      r = RegQueryValueExW(key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &bytes);
    }
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }
  HANDLE lock_;
  bool had_ = false;
  std::wstring saved_;
};

TEST_F(FileLayer, DeletionAtRestart) {
  PendingDeletions pending;
  // Asked for directly: the file stays until the restart.
  PutFile(In(L"later.txt"), "x");
  EXPECT_TRUE(RemoveFile(In(L"later.txt"), kDeleteAtRestart));
  EXPECT_TRUE(Exists(In(L"later.txt")));
  EXPECT_TRUE(pending.Holds(In(L"later.txt")));

  // As the fallback of a deletion that fails now, but not for a file that is simply missing.
  PutFile(In(L"held.txt"), "x");
  HANDLE holder = CreateFileW(In(L"held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  EXPECT_FALSE(RemoveFile(In(L"held.txt")));
  EXPECT_FALSE(pending.Holds(In(L"held.txt")));
  EXPECT_TRUE(RemoveFile(In(L"held.txt"), kDeleteAtRestartOnFailure));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS_REBOOT_REQUIRED));
  EXPECT_TRUE(pending.Holds(In(L"held.txt")));
  CloseHandle(holder);
  EXPECT_FALSE(RemoveFile(In(L"missing.txt"), kDeleteAtRestartOnFailure));
  EXPECT_FALSE(pending.Holds(In(L"missing.txt")));
}

TEST_F(FileLayer, FailedDeletionKeepsTheReadOnlyAttribute) {
  PutFile(In(L"held.txt"), "x", FILE_ATTRIBUTE_READONLY);
  HANDLE holder = CreateFileW(In(L"held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(RemoveFile(In(L"held.txt")));
  CloseHandle(holder);
  EXPECT_TRUE(Exists(In(L"held.txt")));
  EXPECT_TRUE(IsReadOnly(In(L"held.txt")));
}

TEST_F(FileLayer, SetAttributesChangesOnlyTheMaskedBits) {
  PutFile(In(L"a.txt"), "x", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  auto attributes = [&] {
    return GetFileAttributesW(In(L"a.txt").c_str()) &
           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  };
  struct Case { DWORD values; DWORD mask; DWORD after; };
  const Case cases[] = {
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY,
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY,  // system is not in the mask
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN,
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {0, 7, FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SetAttributes(In(L"a.txt"), c.values, c.mask));
    EXPECT_EQ(attributes(), c.after) << std::hex << c.values << "/" << c.mask;
  }
  EXPECT_FALSE(IsReadOnly(In(L"a.txt")));
  EXPECT_FALSE(SetAttributes(In(L"missing.txt"), 0, 1));
}

TEST_F(FileLayer, DiskFreeSpaceNeedsALetter) {
  std::optional<uint64_t> free = DiskFreeSpace(L'c');
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(DiskFreeSpace(L'1').has_value());
  EXPECT_FALSE(DiskFreeSpace(MissingDriveLetter()).has_value());
}

}  // namespace
