#include "install/loop_folder.h"

#include "uninstall/uninstall_data.h"

namespace halberd::install {

bool LoopFolder::Prepared(std::u16string_view folder, bool record) const {
  return LinkChecked(folder) && prepared_ && (prepared_record_ || !record);
}

void LoopFolder::PassedLinkCheck(std::u16string_view folder) {
  if (folder == folder_) return;
  folder_ = folder;
  prepared_ = prepared_record_ = false;
  ForgetNames();
}

void LoopFolder::MarkPrepared(std::u16string_view folder, bool record, bool made) {
  PassedLinkCheck(folder);
  // Prepared again (with a record now): the folder is the run's own only if it was before.
  if (!prepared_) made_by_run_ = made;
  prepared_ = true;
  prepared_record_ = prepared_record_ || record;
}

bool LoopFolder::SurelyAbsent(std::u16string_view folder, std::u16string_view name) const {
  return made_by_run_ && folder == folder_ && !names_.contains(uninstall::UpperCaseForCompare(name));
}

void LoopFolder::Writing(std::u16string_view folder, std::u16string_view name) {
  if (made_by_run_ && folder == folder_) names_.insert(uninstall::UpperCaseForCompare(name));
}

}  // namespace halberd::install
