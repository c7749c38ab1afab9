#include "install/loop_folders.h"

#include <algorithm>

#include "foundation/path_rules.h"
#include "install/target_path.h"
#include "uninstall/uninstall_data.h"

namespace halberd::install {
namespace {

// A name Windows takes as it is spelled: not "." or "..", no trailing dot or blank, no "~", no ":"
// (a stream of a file: "x.txt::$DATA" is "x.txt" itself).
bool PlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  if (name.back() == u'.' || name.back() == u' ') return false;
  return name.find_first_of(u"~:") == std::u16string_view::npos;
}

// The key is made in the room of the last one: a new folder's every level is asked about as the
// loop climbs it, and each question made its key anew. The drive, "C:", and a UNC path's leading
// empty steps are the key's own.
void KeyOf(std::u16string_view folder, std::u16string& key) {
  uninstall::UpperCaseForCompare(folder, key);
  std::replace(key.begin(), key.end(), u'/', u'\\');
  key.resize(WithoutTrailingBackslashView(key).size());
  const std::u16string_view path = key;
  for (size_t start = 0; start < path.size();) {
    size_t end = std::min(path.find(u'\\', start), path.size());
    const bool drive = start == 0 && end == 2 && HasDriveLetter(path);
    if (end > start && !drive && !PlainName(path.substr(start, end - start))) {
      key.clear();
      return;
    }
    start = end + 1;
  }
}

}  // namespace

const std::u16string& LoopFolders::Key(std::u16string_view folder) const {
  // Of the two, the one not asked about last makes room.
  for (size_t i = 0; i < recent_.size(); ++i) {
    if (recent_[i].folder != folder) continue;
    next_recent_ = 1 - i;
    return recent_[i].key;
  }
  Recent& r = recent_[next_recent_];
  next_recent_ = 1 - next_recent_;
  r.folder = folder;
  KeyOf(folder, r.key);
  return r.key;
}

const std::u16string& LoopFolders::UpperName(std::u16string_view name) const {
  uninstall::UpperCaseForCompare(name, upper_name_);
  return upper_name_;
}

const LoopFolders::Known* LoopFolders::Find(std::u16string_view folder) const {
  auto it = folders_.find(Key(folder));
  return it == folders_.end() ? nullptr : &it->second;
}

LoopFolders::Known* LoopFolders::Entry(std::u16string_view folder) {
  const std::u16string& key = Key(folder);
  return key.empty() ? nullptr : &folders_[key];
}

bool LoopFolders::LinkChecked(std::u16string_view folder) const {
  const Known* k = Find(folder);
  return k && k->link_checked;
}

bool LoopFolders::Prepared(std::u16string_view folder, bool record) const {
  const Known* k = Find(folder);
  return k && k->prepared && (k->prepared_record || !record);
}

bool LoopFolders::SurelyAbsent(std::u16string_view folder, std::u16string_view name) const {
  const Known* k = Find(folder);
  return k && k->made_by_run && PlainName(name) && !k->names.contains(UpperName(name));
}

size_t LoopFolders::MissingLevels(std::u16string_view folder) const {
  // A "/" separates levels as a backslash does, but the climb below splits at backslashes only.
  if (folder.find(u'/') != std::u16string_view::npos || Find(folder)) return 0;
  std::u16string_view level = folder;
  for (size_t levels = 1;; ++levels) {
    const std::u16string_view name = FileNamePart(level);
    if (!PlainName(name)) return 0;
    const std::u16string_view parent = ParentFolderView(level);
    if (parent.empty() || parent.size() >= level.size()) return 0;
    if (Find(parent)) return SurelyAbsent(parent, name) ? levels : 0;
    level = parent;
  }
}

void LoopFolders::PassedLinkCheck(std::u16string_view folder) {
  if (Known* k = Entry(folder)) k->link_checked = true;
}

void LoopFolders::MarkPrepared(std::u16string_view folder, bool record, const std::vector<std::u16string>& made) {
  for (const std::u16string& level : made) {
    // Whatever was known of a folder of this name before, it was not there now.
    if (Known* k = Entry(level)) *k = Known{true, true, record, true, {}};
    Writing(ParentFolderView(level), FileNamePart(level));
  }
  Known* k = Entry(folder);
  if (!k) return;
  // Prepared again (with a record now): the folder is the run's own only if it was before.
  k->link_checked = k->prepared = true;
  k->prepared_record = k->prepared_record || record;
}

void LoopFolders::Writing(std::u16string_view folder, std::u16string_view name) {
  auto it = folders_.find(Key(folder));
  if (it == folders_.end() || !it->second.made_by_run) return;
  Known& k = it->second;
  if (PlainName(name)) {
    k.names.insert(uninstall::UpperCaseForCompare(name));
  } else {
    k.made_by_run = false;
    k.names.clear();
  }
}

void LoopFolders::ForgetNames() {
  for (auto& [key, k] : folders_) {
    k.made_by_run = false;
    k.names.clear();
  }
}

}  // namespace halberd::install
