// The file loop: every entry of the extraction stream, in archive order, from its head to its
// place on disk. The extraction file is read at positions in bounded pieces (an entry's texts
// within kHeadLimit, its contents in copy blocks), so no file is held whole whatever its size.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "engine/corrupt_installer.h"
#include "foundation/format/text_numbers.h"
#include "foundation/format/product_flags.h"
#include "engine/language_texts.h"
#include "engine/progress.h"
#include "engine/run_state.h"
#include "engine/running_log.h"
#include "engine/setup_script_state.h"
#include "foundation/fatal_error.h"
#include "foundation/format/corrupt_codes.h"
#include "foundation/format/file_entry.h"
#include "foundation/path_rules.h"
#include "foundation/special_folders.h"
#include "foundation/system_error_text.h"
#include "foundation/tl_file.h"
#include "foundation/wide_text_win32.h"
#include "install/component_registration.h"
#include "install/component_steps.h"
#include "install/extraction_folders.h"
#include "install/file_extraction.h"
#include "install/file_version.h"
#include "install/file_write.h"
#include "install/installed_files.h"
#include "install/loop_folders.h"
#include "install/overwrite_rules.h"
#include "install/restart_operations.h"
#include "install/target_path.h"
#include "uninstall/run_uninstall_data.h"
#include "variables/batch_runner.h"
#include "variables/path_variables.h"

namespace halberd::install {

namespace corrupt = format::corrupt;

namespace {

// An entry whose name is this shows the neutral status text instead of its path.
constexpr char16_t kHiddenName[] = u"b/0@+";
// An entry's fixed part and texts must fit in this much; longer texts are not a file entry.
constexpr size_t kHeadLimit = size_t(1) << 20;
// Most heads are a few hundred bytes: the first read takes this much, a longer head is read again
// in a window four times larger.
constexpr size_t kFirstHeadRead = 4 * 1024;

// Reads the head of the entry at `position` into `buffer` (the loop's, kept from entry to entry);
// returns 0 or a corrupt code and the position of the contents.
int ReadEntryHead(ReadWindow& file, int64_t position, int64_t file_size, std::vector<uint8_t>& buffer,
                  format::FileEntry& entry, int64_t& contents) {
  const int64_t left = file_size - position;
  if (left <= 0) return corrupt::kEntryMagic;
  size_t window = size_t(std::min<int64_t>(left, int64_t(kFirstHeadRead)));
  for (;;) {
    buffer.resize(window);
    if (!file.ReadAt(position, buffer.data(), window))
      FatalError("Failed to read the extraction file.\r\n\r\n" + WideToAnsi(SystemErrorText(GetLastError())));
    format::ByteReader reader(buffer.data(), buffer.size());
    int code = format::ReadFileEntryHead(reader, entry);
    const size_t bigger = std::min<size_t>({window * 4, kHeadLimit, size_t(left)});
    if (code == corrupt::kEntrySizeTable && bigger > window) {
      window = bigger;
      continue;
    }
    if (code) return code;
    contents = position + int64_t(reader.position());
    return corrupt::kNone;
  }
}

// What the overwrite rules look at, and the target's attributes (INVALID_FILE_ATTRIBUTES when
// nothing is there), which the write needs too.
ExistingTarget LookAtTarget(const std::wstring& path, int kind, DWORD& attributes) {
  ExistingTarget t;
  WIN32_FILE_ATTRIBUTE_DATA data;
  attributes = INVALID_FILE_ATTRIBUTES;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return t;
  attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return t;
  t.exists = true;
  SYSTEMTIME st;
  if (FileTimeToSystemTime(&data.ftLastWriteTime, &st))
    t.time = DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  if (kind >= 6 && kind <= 9) t.version = FileVersionOf(path);
  return t;
}

// Step 4: the lists filled before any overwrite decision.
void ListByKind(const format::FileEntry& e, const std::u16string& p, const std::u16string& name, bool portable) {
  InstalledFiles& lists = RunFiles();
  const char mark = SharedFileMark(e.kind, (e.flags & kFlagPermanent) != 0);
  switch (e.kind) {
    case 1: if (!portable) lists.shared_files.push_back({p, mark}); break;
    case 6: lists.shared_files.push_back({p, mark}); break;
    case 7:
      lists.com_files.push_back(p);
      if (!portable) lists.shared_files.push_back({p, mark});
      break;
    case 8:
      lists.type_libraries.push_back(p);
      lists.shared_files.push_back({p, mark});
      break;
    case 4:
      if (!(e.flags & kFlagPermanent))
        lists.fonts.push_back({ToU16(Utf8ToWide(e.second_text)), std::u16string(FileNamePart(name))});
      break;
    default: break;
  }
}

// Step 7: the shortcuts of kinds 0 and 5.
void ListShortcut(const format::FileEntry& e, const std::wstring& path) {
  const bool wanted = (e.kind == 0 && (e.flags & (kFlagDesktopShortcut | kFlagStartMenuShortcut))) || e.kind == 5;
  if (!wanted) return;
  ShortcutRequest s;
  s.target = ToU16(path);
  s.name = ToU16(Utf8ToWide(e.second_text));
  s.icon_path = e.icon_path;
  s.arguments = e.arguments;
  s.start_in = e.start_in;
  s.desktop = e.flags & kFlagDesktopShortcut;
  s.start_menu = e.flags & kFlagStartMenuShortcut;
  s.startup = e.kind == 5;
  s.keep_at_uninstall = e.flags & kFlagPermanent;
  RunFiles().shortcuts.push_back(std::move(s));
}

// Step 8: the file's folder; `made` gets the levels this call created, outermost first. The
// levels the run knows to be missing (`missing_levels`, below one the run made) are made without
// looking for them; should one of them fail, the folder is looked for as any other.
// Returns false when the entry ends here.
bool PrepareFolder(const std::wstring& path, const std::wstring& install_folder, bool record, size_t missing_levels,
                   std::vector<std::u16string>& made) {
  made.clear();
  const std::u16string folder16 = ParentFolder(ToU16(path));
  if (folder16.empty() || SameFolder(folder16, ToU16(install_folder))) return true;
  const std::wstring folder = ToWide(folder16);
  std::vector<std::wstring> levels;  // made by this call, outermost first
  auto hand_over_made = [&] {
    for (const std::wstring& level : levels) made.push_back(ToU16(level));
    return true;
  };
  if (missing_levels > 0) {
    std::vector<std::wstring> missing{folder};  // innermost first
    while (missing.size() < missing_levels) missing.push_back(ToWide(ParentFolder(ToU16(missing.back()))));
    if (CreateLevelsRecorded(missing, record, &levels)) return hand_over_made();
  }
  const bool existed = FolderExists(folder);
  if (!existed && !CreateMissingFolderRecorded(folder, record, &levels)) {
    const DWORD error = GetLastError();
    const std::wstring reason = FileTakesFolderName(folder)
                                    ? std::wstring(L"Cannot create folder because there is a file with the same name.")
                                    : SystemErrorText(error);
    engine::AppendFailureText(engine::LanguageText(text::kFolderNotCreated) + L" " + folder + L"\r\n" + reason + L"\r\n\r\nNot installed: " +
                              path + L"\r\n\r\n");
    return false;
  }
  // A folder that was there before is the product's own only inside the installation folder
  // (an earlier installation made it); elsewhere it may belong to anyone and is left alone.
  const std::u16string inside = WithoutTrailingBackslash(ToU16(install_folder)) + u"\\";
  if (record && existed && uninstall::UpperCaseForCompare(folder16).starts_with(uninstall::UpperCaseForCompare(inside)))
    uninstall::RecordRemoval(folder, uninstall::RemovalKind::kFolder);
  return hand_over_made();
}

// Step 11: the second steps right after the write (fonts, installer packages, control-panel
// applets); driver information files are installed after the loop.
void RunSecondStep(const format::FileEntry& e, const std::wstring& path, const std::u16string& p) {
  InstalledFiles& lists = RunFiles();
  switch (e.kind) {
    case 4: InstallFont(path, ToU16(Utf8ToWide(e.second_text))); break;
    case 10: lists.driver_files.push_back(p); break;
    case 11:
      lists.packages.push_back({p, e.msi_ui_level, (e.flags & kFlagRecordPackage) != 0});
      InstallPackage(lists.packages.back());
      break;
    case 12:
      lists.applets.push_back({p, ToU16(Utf8ToWide(e.second_text)), e.arguments, e.start_in});
      RegisterApplet(lists.applets.back());
      break;
    default: break;
  }
}

// The first folder below the installation folder, on the way to `path`, that is a link (a
// junction or symbolic link, which someone may have planted to carry the write elsewhere); empty
// when there is none. A level whose check passed earlier in the run is not looked at again.
std::wstring LinkOnTheWay(const std::wstring& path, const std::wstring& install_folder, const LoopFolders& known) {
  for (const std::u16string& level : FoldersBelowInstallFolder(ToU16(path), ToU16(install_folder))) {
    if (known.LinkChecked(level)) continue;
    const DWORD attributes = GetFileAttributesW(ToWide(level).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};  // missing from here on: made below
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ToWide(level);
  }
  return {};
}

TargetFolders RunTargetFolders() {
  TargetFolders f;
  f.install = ToU16(engine::Run().install_folder);
  f.uninstall = ToU16(uninstall::UninstallFolder());
  f.shared = ToU16(RunSharedFolder());
  f.fonts = ToU16(FontsFolder());
  f.system = ToU16(SystemFolder());
  f.portable_shared_subfolder = PortableInstallation() && !engine::Script().portable_shared_subfolder.empty();
  return f;
}

}  // namespace

std::vector<std::wstring> PrepareFileExtraction() {
  engine::SetStatusText(engine::LanguageText(text::kStatusPreparing));
  engine::SetProgress(1);
  std::vector<std::wstring> made = PrepareExtractionFolders();
  if (variables::RunBatchesBeforeInstallation()) made.clear();
  engine::SetStatusText(engine::LanguageText(text::kStatusUnpacking));
  return made;
}

void ExtractFiles(const engine::InstallationData& data, FileW& extraction, const std::vector<std::wstring>& made_before) {
  engine::RunState& run = engine::Run();
  const uninstall::CodePage code_page = uninstall::SystemCodePage();
  const TargetFolders folders = RunTargetFolders();
  const bool portable = PortableInstallation();
  const Expander expand = [](std::u16string& text) {
    if (variables::ExpansionLeavesAsItIs(text)) return;
    std::wstring wide = ToWide(text);
    variables::ExpandPathVariables(wide);
    text = ToU16(wide);
  };

  const int64_t stream_size = extraction.Size();
  const std::vector<int32_t>& sizes = data.header.file_sizes;
  int64_t position = 0;
  ReadWindow reader = ExtractionWindow(extraction);
  LoopFolders known;
  // The entry and its head's bytes are read into the same room from entry to entry.
  std::vector<uint8_t> head;
  format::FileEntry e;
  // A folder the preparation made (the installation folder and the missing levels above it, the
  // uninstall and shared-files folders) holds nothing but the folders it made inside: each is
  // known as the run's own, and as a new name in the folder above.
  for (const std::wstring& level : made_before) known.MarkPrepared(ToU16(level), true, {ToU16(level)});

  // The run ends on a corrupt entry; the extraction file is closed first so that the exit routine
  // can delete it.
  auto corrupt_entry = [&extraction](int code) {
    extraction.Close();
    engine::CorruptInstaller(code);
  };

  for (size_t index = 0; index < sizes.size(); ++index) {
    engine::SetProgress(59 + int(31 * index / sizes.size()));
    // 1. The entry and its checks against the file-size table.
    int64_t contents = 0;
    int code = ReadEntryHead(reader, position, stream_size, head, e, contents);
    if (code) corrupt_entry(code);
    if (e.name.empty()) corrupt_entry(corrupt::kEntrySizeTable);
    if (e.size != sizes[index]) corrupt_entry(corrupt::kEntrySizeMismatch);
    if (contents + e.size > stream_size) corrupt_entry(corrupt::kEntrySizeTable);
    position = contents + e.size;

    // 2. Target path.
    const std::u16string name = uninstall::DecodeUninstallText(e.name, code_page);
    const TargetPath target = ResolveTargetPath(name, e.target_folder, e.kind, e.flags, folders, expand);
    if (target.corrupt) corrupt_entry(target.corrupt);
    const std::wstring path = ToWide(target.path);
    const bool permanent = e.flags & kFlagPermanent;

    // 3. Status text.
    const bool hide = (run.ProductFlags & format::kFlagHideFileNames) || target.name == kHiddenName;
    engine::SetStatusText(hide ? engine::LanguageText(text::kProgressTitle) : path);

    // 4. Lists by kind.
    ListByKind(e, target.path, target.name, portable);

    // 5-6. Overwrite mode and the kind's comparison. In a folder this run made, only a name it
    // wrote there before can be there; the same holds for the file's folder itself, and for each
    // folder between it and one the run made.
    const std::u16string_view folder = ParentFolderView(target.path);
    const std::u16string_view file_name = FileNamePart(target.path);
    const size_t missing_levels = known.MissingLevels(folder);
    const bool folder_missing = missing_levels > 0;
    DWORD target_attributes = INVALID_FILE_ATTRIBUTES;
    const ExistingTarget existing = folder_missing || known.SurelyAbsent(folder, file_name)
                                        ? ExistingTarget{}
                                        : LookAtTarget(path, e.kind, target_attributes);
    const DateTime entry_time{e.time[0], e.time[1], e.time[2], e.time[3], e.time[4], e.time[5]};
    const OverwriteDecision decision =
        DecideOverwrite(e.overwrite_mode(), e.kind, permanent, portable, entry_time, e.second_text, existing);
    if (!decision.log_line.empty()) {
      engine::LogWide(path);
      engine::LogUtf8(decision.log_line);
    }
    if (!decision.write) {
      if (decision.record) uninstall::RecordRemoval(target.path, uninstall::RemovalKind::kFile);
      continue;
    }

    // A file is never written through a link found below the installation folder: the
    // entry fails with the reason, and the run goes on with the next.
    if (!known.LinkChecked(folder)) {
      if (const std::wstring link = folder_missing ? std::wstring() : LinkOnTheWay(path, run.install_folder, known);
          !link.empty()) {
        const std::wstring reason = L"The folder " + link + L" is a link to another place; nothing is written through it.";
        engine::LogWide(path + L"\r\n" + reason + L"\r\n");
        engine::AppendFailureText(L"\r\n" + engine::LanguageText(text::kNotInstalled) + L" " + path + L"\r\n" + reason + L"\r\n");
        continue;
      }
      known.PassedLinkCheck(folder);
    }

    // 7. Shortcut list.
    ListShortcut(e, path);

    // 8. Folder.
    const bool record_folder = !permanent && (IsRecordedKind(e.kind, portable) || e.kind == 1);
    if (target.explicit_folder && !known.Prepared(folder, record_folder)) {
      std::vector<std::u16string> made;
      if (!PrepareFolder(path, run.install_folder, record_folder, missing_levels, made)) continue;
      known.MarkPrepared(folder, record_folder, made);
    }
    known.Writing(folder, file_name);

    // 9-10. Write, and record the file once it is there (written, pending a restart, or an
    // existing file of the product left as it was): a target the write never made is not the
    // run's to remove.
    FileWrite w;
    w.target = path;
    w.contents = &reader;
    w.source = &extraction;
    w.offset = contents;
    w.size = e.size;
    w.time = entry_time;
    w.attributes = e.attributes;
    w.compared = decision.compared;
    w.record_folders = record_folder;
    w.target_attributes = target_attributes;
    const WriteOutcome outcome = WriteEntryFile(w);
    if (decision.record && (outcome != WriteOutcome::kFailed || existing.exists))
      uninstall::RecordRemoval(target.path, uninstall::RemovalKind::kFile);
    if (outcome == WriteOutcome::kFailed) continue;
    if (outcome == WriteOutcome::kPending && e.kind != 12) continue;
    if (outcome == WriteOutcome::kWritten && (run.ProductFlags & format::kFlagDetailedLog))
      engine::LogWide(ToWide(target.name) + L" >>> " + path + L"\r\n");

    // 11. Second steps. A font, package or applet step runs other code, which may write beside.
    RunSecondStep(e, path, target.path);
    if (e.kind == 4 || e.kind == 11 || e.kind == 12) known.ForgetNames();

    // 12. Files written directly.
    if (outcome == WriteOutcome::kWritten) RunFiles().written.push_back(target.path);
  }
  engine::SetProgress(90);

  extraction.CloseAndDelete(kDeleteMissingIsSuccess);
  engine::SetProgress(91);
  engine::SetStatusText(engine::LanguageText(text::kProgressTitle));
  CleanPendingOperations(RunFiles().written, true);
}

}  // namespace halberd::install
