// What the file loop remembers of its last folder: a new folder forgets the last one, a folder
// prepared without a record is prepared again for a file that records it, and only a folder the
// run made vouches that a name it has not written is absent, in any letter case.
#include "install/loop_folder.h"

#include <gtest/gtest.h>

namespace halberd::install {
namespace {

TEST(LoopFolder, KnowsOnlyTheLastFolder) {
  LoopFolder last;
  EXPECT_FALSE(last.LinkChecked(u""));
  EXPECT_FALSE(last.LinkChecked(u"C:\\App\\a"));
  last.PassedLinkCheck(u"C:\\App\\a");
  last.MarkPrepared(u"C:\\App\\a", true, true);
  EXPECT_TRUE(last.LinkChecked(u"C:\\App\\a"));
  EXPECT_TRUE(last.Prepared(u"C:\\App\\a", true));
  EXPECT_TRUE(last.SurelyAbsent(u"C:\\App\\a", u"x.txt"));

  last.PassedLinkCheck(u"C:\\App\\b");
  EXPECT_FALSE(last.LinkChecked(u"C:\\App\\a"));
  EXPECT_FALSE(last.Prepared(u"C:\\App\\b", false));  // its link check passed; it is not prepared yet
  EXPECT_FALSE(last.SurelyAbsent(u"C:\\App\\a", u"x.txt"));
  EXPECT_FALSE(last.SurelyAbsent(u"C:\\App\\b", u"x.txt"));
}

TEST(LoopFolder, APreparationWithoutARecordIsRepeatedForAFileThatRecords) {
  struct Case {
    bool first_record, then_record, prepared;
  };
  for (const Case c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, true}, Case{true, true, true}}) {
    LoopFolder last;
    last.MarkPrepared(u"C:\\App\\a", c.first_record, false);
    EXPECT_EQ(last.Prepared(u"C:\\App\\a", c.then_record), c.prepared) << c.first_record << c.then_record;
  }
  // Prepared again with a record: a folder the run made stays the run's.
  LoopFolder last;
  last.MarkPrepared(u"C:\\App\\a", false, true);
  last.MarkPrepared(u"C:\\App\\a", true, false);
  EXPECT_TRUE(last.Prepared(u"C:\\App\\a", true));
  EXPECT_TRUE(last.SurelyAbsent(u"C:\\App\\a", u"x.txt"));
}

TEST(LoopFolder, OnlyAFolderTheRunMadeVouchesForAMissingName) {
  LoopFolder found;
  found.MarkPrepared(u"C:\\App\\a", true, false);
  EXPECT_FALSE(found.SurelyAbsent(u"C:\\App\\a", u"x.txt"));

  LoopFolder made;
  made.MarkPrepared(u"C:\\App\\a", true, true);
  made.Writing(u"C:\\App\\a", u"Read Me.txt");
  EXPECT_FALSE(made.SurelyAbsent(u"C:\\App\\a", u"read me.TXT"));
  EXPECT_TRUE(made.SurelyAbsent(u"C:\\App\\a", u"other.txt"));
  made.Writing(u"C:\\App\\b", u"other.txt");  // another folder's name is not this folder's
  EXPECT_TRUE(made.SurelyAbsent(u"C:\\App\\a", u"other.txt"));

  made.ForgetNames();  // a package step ran
  EXPECT_FALSE(made.SurelyAbsent(u"C:\\App\\a", u"other.txt"));
  EXPECT_TRUE(made.Prepared(u"C:\\App\\a", true));
}

}  // namespace
}  // namespace halberd::install
