// Writing "delunins.bat" and starting it hidden, so that the uninstaller's own file and the
// emptied folders go once the uninstaller has ended.
#include <windows.h>
#include <shellapi.h>

#include <iterator>

#include "foundation/path_rules.h"
#include "foundation/process_elevation.h"
#include "foundation/program_path.h"
#include "foundation/special_folders.h"
#include "foundation/tl_file.h"
#include "foundation/wide_text_win32.h"
#include "uninstall/removal_order.h"
#include "uninstall/self_deletion.h"
#include "uninstall/uninstall_run.h"

namespace halberd::uninstall {

namespace {

// Whether `program` is a file directly in `folder`; both are taken in their long form, so that a
// program started through a short (8.3) path still matches.
bool IsFileIn(const std::wstring& program, const std::wstring& folder) {
  auto long_form = [](const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetLongPathNameW(path.c_str(), buffer, DWORD(std::size(buffer)));
    return n > 0 && n < std::size(buffer) ? std::wstring(buffer, n) : path;
  };
  const std::u16string parent = ParentFolder(ToU16(long_form(program)));
  return !parent.empty() && IsSamePath(parent, ToU16(long_form(folder)));
}

// %ComSpec% when it names a full path, else cmd.exe of the system folder; never a bare name.
std::wstring CommandInterpreter() {
  wchar_t value[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ComSpec", value, MAX_PATH);
  if (n > 0 && n < MAX_PATH && IsFullPath(ToU16(std::wstring_view(value, n)))) return std::wstring(value, n);
  return ToWide(JoinPath(ToU16(SystemFolder()), u"cmd.exe"));
}

// The batch's folder: the interpreter reads the batch line by line while it runs, elevated when
// this run is, so the batch goes where no ordinary user can change it meanwhile; the current
// folder when there is no temporary folder.
std::wstring SelfDeletionFolder() {
  std::wstring folder = ProtectedTempFolder();
  if (folder.empty()) {
    wchar_t current[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    folder.assign(current, n < MAX_PATH ? n : 0);
  }
  return folder;
}

}  // namespace

bool StartSelfDeletion(const std::wstring& install_folder, const std::u16string& uninstall_subdir,
                       const std::wstring& uninstall_folder) {
  const std::wstring folder = SelfDeletionFolder();
  const std::wstring batch = ToWide(JoinPath(ToU16(folder), kSelfDeletionBatchName));
  const std::wstring program = ProgramPath();
  const std::wstring uninstaller = IsFileIn(program, uninstall_folder) ? program : std::wstring();
  const std::string text = SelfDeletionBatch(ToU16(uninstaller), ToU16(install_folder), uninstall_subdir, ToU16(batch));
  // Written as a new temporary file and moved over the name through its handle: a file or link
  // already there under the name is replaced, never written through.
  {
    FileW file;
    if (file.Open(batch, kPathNewTempFileBeside | kDeleteAccess | kNoReadAccess) != file_error::kSuccess) return false;
    if (!file.Write(text) || !file.MoveOver(batch)) {
      file.CloseAndDelete(kDeleteKeepReadOnly);
      return false;
    }
  }
  // "/s /c" with the path quoted once more keeps a path with blanks or "&" whole.
  const std::wstring interpreter = CommandInterpreter();
  std::wstring command = L"\"" + interpreter + L"\" /s /c \"\"" + batch + L"\"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // The batch works from the temporary folder, so that no folder it removes is its current one.
  if (CreateProcessW(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, folder.c_str(), &si,
                     &pi)) {
    UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
    return true;
  }
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", batch.c_str(), nullptr, folder.c_str(), SW_HIDE)) > 32;
}

}  // namespace halberd::uninstall
