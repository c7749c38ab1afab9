// Running a batch: the batch folder, "SETUPBAT.BAT" and the "hs_batch.log" capture file, the
// command interpreter, the wait with the windows kept responsive, the output copied into the
// running log, and the clean-up.
#include <windows.h>

#include <string>

#include "engine/messages.h"
#include "foundation/format/product_flags.h"
#include "engine/run_state.h"
#include "engine/running_log.h"
#include "engine/setup_script_state.h"
#include "foundation/message_pump.h"
#include "foundation/path_rules.h"
#include "foundation/restart_moves.h"
#include "foundation/special_folders.h"
#include "foundation/system_error_text.h"
#include "foundation/tl_file.h"
#include "foundation/wide_text_win32.h"
#include "variables/batch_file.h"
#include "variables/batch_runner.h"
#include "variables/path_variables.h"

namespace halberd::variables {

namespace {

// How often the wait looks at the interpreter and at the window messages.
constexpr DWORD kWaitSliceMs = 75;

bool Automatic() { return engine::Run().automatic || engine::Run().silent; }

// A failure the user is told about: an error box outside automatic mode, then the failure text and
// the running log.
void ReportBatchFailure(const std::wstring& message) {
  if (!Automatic()) engine::ShowMessage(message, L"Error", MB_OK | MB_ICONERROR);
  engine::AppendFailureText(message + L"\r\n");
  engine::LogWide(message + L"\r\n");
}

// The interpreter: %comspec% when the environment names one, else the system's own.
std::wstring CommandInterpreter() {
  wchar_t buffer[MAX_PATH * 2];
  DWORD n = ExpandEnvironmentStringsW(L"%comspec%", buffer, DWORD(std::size(buffer)));
  if (n > 1 && n <= std::size(buffer)) {
    std::wstring value(buffer, n - 1);
    if (!value.empty() && lstrcmpiW(value.c_str(), L"%comspec%") != 0) return value;
  }
  if (!RunningOsVersion().nt) return ToWide(JoinPath(ToU16(WindowsFolder()), u"command.com"));
  return ToWide(JoinPath(ToU16(SystemFolder()), u"cmd.exe"));
}

// One path of the command: its short form, in quotes when even that holds a space (a volume
// without short names), so that the interpreter still sees one path.
std::wstring CommandPath(const std::wstring& path) {
  std::wstring s = ShortPathOf(path);
  return NeedsInterpreterQuotes(std::u16string(s.begin(), s.end())) ? L"\"" + s + L"\"" : s;
}

void WaitResponsive(HANDLE process) {
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, kWaitSliceMs, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;
    PumpPendingMessages();
  }
}

// Whether `path` names the file `held` has open (a link at the name leads elsewhere).
bool NamesHeldFile(const std::wstring& path, HANDLE held) {
  const DWORD any = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  UniqueFileHandle named(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, any, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION a, b;
  return named.valid() && GetFileInformationByHandle(named.get(), &a) && GetFileInformationByHandle(held, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Puts `made`, a new temporary file beside `path` opened with kDeleteAccess, at `path`: whatever
// was there is replaced, a link someone put there too, never written through. Returns a handle
// of the file that reads and shares `share` but never deletion, so that while it is open the name
// stays this file; invalid on failure, with the reason in `reason`.
UniqueFileHandle PlaceAndHold(FileW& made, const std::wstring& path, DWORD share, std::wstring& reason) {
  if (!made.MoveOver(path)) {
    reason = CodePageToWide(made.LastErrorText(), CP_ACP);
    made.CloseAndDelete(kDeleteKeepReadOnly);
    return {};
  }
  // The placing handle may delete, which the kept handle's sharing would refuse: a handle that
  // shares everything passes the file on, and the name is checked once the kept one is open.
  const DWORD any = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  UniqueFileHandle passing(ReOpenFile(made.Handle(), GENERIC_READ, any, 0));
  made.Close();
  UniqueFileHandle held;
  if (passing.valid()) held.reset(ReOpenFile(passing.get(), GENERIC_READ, share, 0));
  DWORD error = GetLastError();
  passing.reset();
  if (held.valid() && !NamesHeldFile(path, held.get())) {
    held.reset();
    error = ERROR_FILE_EXISTS;
  }
  if (!held.valid()) reason = SystemErrorText(error);
  return held;
}

// A file of the batch run is deleted as a name once its handle is closed: a link put there since
// is removed itself, and its target's attributes are not touched.
void RemoveBatchFile(const std::wstring& path) { RemoveFile(path, kDeleteKeepReadOnly | kDeleteAtRestartOnFailure); }

// The file of a kept handle from its start to its end, read at positions (the handle's own
// position is not used); false when a read failed, with what came before it in `text`.
bool ReadFromStart(HANDLE held, std::string& text) {
  text.clear();
  for (uint64_t at = 0;;) {
    char buffer[16384];
    OVERLAPPED where{};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD read = 0;
    if (!ReadFile(held, buffer, sizeof buffer, &read, &where)) return GetLastError() == ERROR_HANDLE_EOF;
    if (read == 0) return true;
    text.append(buffer, read);
    at += read;
  }
}

// The capture file's text without trailing blanks and line breaks, into the running log; read
// through the handle kept on it.
void CopyCapturedOutput(HANDLE capture_handle, bool utf8) {
  std::string output;
  ReadFromStart(capture_handle, output);
  while (!output.empty() && (output.back() == ' ' || output.back() == '\t' || output.back() == '\r' ||
                             output.back() == '\n'))
    output.pop_back();
  if (output.empty()) return;
  if (utf8) engine::LogUtf8(output);
  else engine::Log1252(output);
  engine::LogUtf8("\r\n\r\n");
}

BatchFileText RunBatchFileText(std::string_view text, bool drop_pause) {
  const PathVariableInputs inputs = CurrentPathVariableInputs();
  const OsVersion& os = RunningOsVersion();
  BatchFileInputs in;
  in.batch = std::string(text);
  in.environment = BatchEnvironmentText([&inputs](PathVariable v) { return PathVariableValue(v, inputs); },
                                        engine::Run().uninstall);
  in.drop_pause = drop_pause;
  in.windows7_or_later = os.nt && (os.major > 6 || (os.major == 6 && os.minor >= 1));
  return BuildBatchFile(in);
}

}  // namespace

bool RunBatch(std::string_view text, bool hidden, std::wstring_view caption) {
  if (IsBlankBatch(text)) return true;
  hidden = hidden || engine::Run().silent;
  const bool capture_output = !caption.empty();
  if (capture_output) engine::LogWide(L"\r\nRunning " + std::wstring(caption) + L"...\r\n");

  const std::wstring interpreter = CommandInterpreter();
  if (!FileExists(interpreter)) {
    engine::LogWide(L"The CLI " + interpreter + L" does not exist!\r\n");
    return false;
  }

  const BatchFileText file = RunBatchFileText(text, Automatic() || hidden);
  const std::wstring& install_folder = engine::Run().install_folder;
  const std::wstring folder = FolderExists(install_folder) ? install_folder : TempFolder();
  const std::wstring batch_path = ToWide(JoinPath(ToU16(folder), u"SETUPBAT.BAT"));
  // The batch file and the capture file are written as new temporary files and moved to their
  // names, and a handle of each stays open without sharing deletion until the interpreter is
  // done: nothing is written through a link put at either name, and neither name can be given to
  // another file meanwhile. The batch file's handle shares only reading, and what it reads back
  // is what was written, so the interpreter runs this batch and no other.
  UniqueFileHandle batch_held;
  {
    FileW out;
    std::wstring reason;
    const uint32_t mode = kPathNewTempFileBeside | kDeleteAccess | kShareRead | kShareWrite;
    if (out.Open(batch_path, mode) != file_error::kSuccess) {
      reason = CodePageToWide(out.LastErrorText(), CP_ACP);
    } else if (!out.Write(file.bytes)) {
      reason = CodePageToWide(out.LastErrorText(), CP_ACP);
      out.CloseAndDelete(kDeleteKeepReadOnly);  // a half-written file is not left behind
    } else {
      batch_held = PlaceAndHold(out, batch_path, FILE_SHARE_READ, reason);
      std::string back;
      if (batch_held.valid() && (!ReadFromStart(batch_held.get(), back) || back != file.bytes)) {
        batch_held.reset();
        reason = SystemErrorText(ERROR_INVALID_DATA);
        RemoveBatchFile(batch_path);
      }
    }
    if (!batch_held.valid()) {
      ReportBatchFailure(L"Unable to create batch file \"" + batch_path + L"\".\r\n\r\n" + reason);
      return false;
    }
  }

  std::wstring command = CommandPath(batch_path);
  std::wstring capture_path;
  UniqueFileHandle capture_held;  // shares reading and writing: the interpreter writes into it
  if (capture_output) {
    capture_path = ToWide(JoinPath(ToU16(folder), u"hs_batch.log"));
    FileW capture;
    std::wstring reason;
    if (capture.Open(capture_path, kPathNewTempFileBeside | kDeleteAccess | kNoWriteAccess | kShareRead) !=
        file_error::kSuccess) {
      reason = CodePageToWide(capture.LastErrorText(), CP_ACP);
    } else {
      capture_held = PlaceAndHold(capture, capture_path, FILE_SHARE_READ | FILE_SHARE_WRITE, reason);
    }
    if (capture_held.valid()) {
      command += L" > " + CommandPath(capture_path);
    } else {
      engine::LogWide(L"Failed to create batch output capture file.  " + reason + L"\r\n");
      capture_path.clear();
    }
  }
  // The interpreter takes off the first and the last double quote of a command that holds more
  // than two, so quoted paths get one more pair around the whole command.
  if (command.find_first_of(L" \"") != std::wstring::npos) command = L"\"" + command + L"\"";

  std::wstring command_line = L"\"" + interpreter + L"\" /c " + command;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(interpreter.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      folder.c_str(), &startup, &process) != 0;
  if (started) {
    UniqueKernelHandle process_handle(process.hProcess);
    UniqueKernelHandle thread_handle(process.hThread);
    WaitResponsive(process_handle.get());
    if (capture_held.valid()) CopyCapturedOutput(capture_held.get(), file.utf8);
  } else {
    const DWORD error = GetLastError();
    ReportBatchFailure(L"Unable to launch batch file \"" + batch_path + L"\".\r\n" + SystemErrorText(error) +
                       L"\r\nCommand-line: " + command_line);
  }

  if (capture_held.valid()) {
    capture_held.reset();
    RemoveBatchFile(capture_path);
  }
  batch_held.reset();
  RemoveBatchFile(batch_path);
  return started;
}

bool RunBatchesBeforeInstallation() {
  const engine::RunState& run = engine::Run();
  const format::Batches& batches = engine::Script().batches;
  auto caption_if = [&run](uint32_t log_flag, std::wstring_view caption) {
    return (run.ProductFlags2 & log_flag) ? caption : std::wstring_view();
  };
  bool ran = false;
  auto run_batch = [&ran](std::string_view text, bool hidden, std::wstring_view caption) {
    ran = ran || !IsBlankBatch(text);
    RunBatch(text, hidden, caption);
  };

  run_batch(AppendBatchCommands(batches.pre_install, run.extra_batch[0]), run.ProductFlags & format::kFlagHidePreInstallBatch,
            caption_if(format::kFlags2LogPreInstallBatch, L"Pre-Installation Batch"));

  const bool earlier_folder_exists = run.install_type != L"New" && !run.earlier_install_location.empty() &&
                                     FolderExists(run.earlier_install_location);
  const BatchesBeforeInstallation which =
      SelectBatchesBeforeInstallation(ExistingFromInstallType(ToU16(run.install_type)), earlier_folder_exists,
                                      run.ProductFlags2 & format::kFlags2ReinstallSameVersionOnly);
  if (which.upgrade)
    run_batch(batches.upgrade, run.ProductFlags & format::kFlagHideUpgradeBatch, caption_if(format::kFlags2LogUpgradeBatch, L"Upgrade Batch"));
  if (which.reinstall)
    run_batch(batches.reinstall, run.ProductFlags & format::kFlagHideReinstallBatch,
              caption_if(format::kFlags2LogReinstallBatch, L"Reinstall Batch"));
  return ran;
}

void RunPostInstallationBatch() {
  const engine::RunState& run = engine::Run();
  RunBatch(AppendBatchCommands(engine::Script().batches.post_install, run.extra_batch[1]),
           run.ProductFlags & format::kFlagHidePostInstallBatch,
           (run.ProductFlags2 & format::kFlags2LogPostInstallBatch) ? L"Post-Installation Batch" : L"");
}

void RunInstallationExitBatch() {
  const engine::RunState& run = engine::Run();
  RunBatch(AppendBatchCommands(engine::Script().batches.install_exit, run.extra_batch[2]),
           run.ProductFlags & format::kFlagHideInstallExitBatch, L"");
}

}  // namespace halberd::variables
