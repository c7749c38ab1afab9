// What the file loop remembers of the folder its last file went into, so that a run of files in
// one folder (the archive keeps a folder's files together) does not test that folder again for
// each file: that no link is on the way to it, that it is there and recorded as the entry asks,
// and, when the run made the folder itself, which names have been written into it since; any
// other name cannot be there, so the overwrite rules need not look. Portable; names compare as
// Windows compares them, without regard to case.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>

namespace halberd::install {

class LoopFolder {
 public:
  // True when the last file's folder was `folder` and no link was found on the way to it.
  bool LinkChecked(std::u16string_view folder) const { return !folder_.empty() && folder == folder_; }
  // True when `folder` was also prepared (found or made) for a file recorded at least as `record`
  // asks: a folder prepared without a record is prepared again for a file that records it.
  bool Prepared(std::u16string_view folder, bool record) const;

  // The link check of `folder` passed; a new folder forgets what was known of the last one.
  void PassedLinkCheck(std::u16string_view folder);
  // `folder` (whose link check passed) is there for a file; `made` when this run created it.
  void MarkPrepared(std::u16string_view folder, bool record, bool made);

  // True when nothing can be at `name` in `folder`: the run made the folder and has not written
  // that name into it.
  bool SurelyAbsent(std::u16string_view folder, std::u16string_view name) const;
  // `name` is about to be written into `folder` (prepared): a later entry of the name looks.
  void Writing(std::u16string_view folder, std::u16string_view name);

  // Something besides the loop may have written into the folder (a package or applet the loop
  // started): its names are no longer known.
  void ForgetNames() { made_by_run_ = false; names_.clear(); }

 private:
  std::u16string folder_;
  bool prepared_ = false;
  bool prepared_record_ = false;
  bool made_by_run_ = false;
  std::unordered_set<std::u16string> names_;  // upper-case
};

}  // namespace halberd::install
