// What the file loop knows of the folders it has written into during the run, and of those the
// run made just before it, so that a folder is tested once per run, not once per file: that no
// link is on the way to it, that it is there and recorded as the entry asks, and, when the run
// made the folder itself, which names the run has put there since (files and folders); any other
// name cannot be there, nor anything below it, so neither the overwrite rules nor the making of a
// sub-folder need look. Portable; names compare as Windows compares them, without regard to case.
//
// Only plain spellings are vouched for. A name with a "~" (the short alias of a long name), with a
// trailing dot or blank (which Windows drops), with a ":" (a stream of a file), or a "." or ".."
// step may name a thing the run knows under another spelling: such a folder is never known, and
// such a name, once written, leaves its folder's names unknown.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace halberd::install {

class LoopFolders {
 public:
  // True when the link check of `folder` passed.
  bool LinkChecked(std::u16string_view folder) const;
  // True when `folder` was also prepared (found or made) for a file recorded at least as `record`
  // asks: a folder prepared without a record is prepared again for a file that records it.
  bool Prepared(std::u16string_view folder, bool record) const;
  // True when nothing can be at `name` in `folder`: the run made the folder and has not put that
  // name into it.
  bool SurelyAbsent(std::u16string_view folder, std::u16string_view name) const;
  // How many levels of `folder`, counted from `folder` upwards, cannot be there: `folder` and the
  // folders above it that the loop does not know, up to one the run made and has not put the next
  // level's name into. 0 when the loop does not know `folder` to be missing, and for a folder it
  // knows. Each step counted must be a plain name, so that a ".." cannot lead back to a folder
  // that is there, and separated by "\".
  size_t MissingLevels(std::u16string_view folder) const;

  void PassedLinkCheck(std::u16string_view folder);
  // `folder` (whose link check passed) is there for a file. `made` are the levels the preparation
  // created, outermost first; when it made `folder` itself, `folder` is the last of them. Each is
  // the run's own and a new name in the folder above it.
  void MarkPrepared(std::u16string_view folder, bool record, const std::vector<std::u16string>& made);
  // `name` is about to be written into `folder` (prepared): a later entry of the name looks.
  void Writing(std::u16string_view folder, std::u16string_view name);

  // Something besides the loop may have written into the folders (a package or applet the loop
  // started): their names are no longer known.
  void ForgetNames();

 private:
  struct Known {
    bool link_checked = false;
    bool prepared = false;
    bool prepared_record = false;
    bool made_by_run = false;
    std::unordered_set<std::u16string> names;  // upper-case
  };
  // The folder's key: upper-case, backslashes, no trailing backslash; empty when a step of the
  // path is not plain.
  const std::u16string& Key(std::u16string_view folder) const;
  const Known* Find(std::u16string_view folder) const;
  Known* Entry(std::u16string_view folder);

  std::unordered_map<std::u16string, Known> folders_;  // by upper-case path
  // The last two folders asked about, with their keys: for every file the loop asks about its
  // folder and the folder above it, several times each.
  struct Recent {
    std::u16string folder, key;
  };
  mutable std::array<Recent, 2> recent_;
  mutable size_t next_recent_ = 0;
  // A name's upper case, made in the same room for every question.
  const std::u16string& UpperName(std::u16string_view name) const;
  mutable std::u16string upper_name_;
};

}  // namespace halberd::install
