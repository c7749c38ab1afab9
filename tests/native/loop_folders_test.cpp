// What the file loop knows of the folders of the run: every folder it has been in, a folder
// prepared without a record is prepared again for a file that records it, only a folder the run
// made vouches that a name it has not put there is absent (in any letter case), the folders it
// made are names in the folder above, a folder below a new name in one the run made is missing
// with every level between, and a spelling Windows may read as another name vouches for nothing,
// not even right after folders the loop knows.
#include "install/loop_folders.h"

#include <gtest/gtest.h>

namespace halberd::install {
namespace {

using Levels = std::vector<std::u16string>;

TEST(LoopFolders, RemembersEveryFolderOfTheRun) {
  LoopFolders known;
  EXPECT_FALSE(known.LinkChecked(u""));
  EXPECT_FALSE(known.LinkChecked(u"C:\\App\\a"));
  known.PassedLinkCheck(u"C:\\App\\a");
  known.MarkPrepared(u"C:\\App\\a", true, {u"C:\\App\\a"});
  known.PassedLinkCheck(u"C:\\App\\b");
  EXPECT_FALSE(known.Prepared(u"C:\\App\\b", false));  // its link check passed; it is not prepared yet

  // Back in the first folder, in other letters and with a trailing backslash.
  EXPECT_TRUE(known.LinkChecked(u"c:\\app\\A\\"));
  EXPECT_TRUE(known.Prepared(u"C:/App/a", true));
  EXPECT_TRUE(known.SurelyAbsent(u"C:\\App\\a", u"x.txt"));
  EXPECT_FALSE(known.SurelyAbsent(u"C:\\App\\b", u"x.txt"));
}

TEST(LoopFolders, EachFolderKeepsItsOwnStandingWhenFoldersAreAskedAboutInTurn) {
  // The loop asks about a file's folder and the one above it, then goes on with other folders:
  // every answer is the folder's own, however the questions alternate.
  LoopFolders known;
  known.PassedLinkCheck(u"C:\\App\\checked");
  known.MarkPrepared(u"C:\\App\\made", true, {u"C:\\App\\made"});
  const std::u16string order[] = {u"C:\\App\\checked", u"C:\\App\\made",  u"C:\\App\\other", u"C:\\App\\checked",
                                  u"C:\\App\\other",   u"C:\\App\\made",  u"C:\\App\\made",  u"C:\\App\\checked",
                                  u"c:\\app\\MADE",    u"C:\\App\\other", u"C:\\App",         u"C:\\App\\made"};
  for (size_t i = 0; i < std::size(order); ++i) {
    const std::u16string& folder = order[i];
    const bool made = folder == u"C:\\App\\made" || folder == u"c:\\app\\MADE";
    EXPECT_EQ(known.LinkChecked(folder), made || folder == u"C:\\App\\checked") << i;
    EXPECT_EQ(known.Prepared(folder, true), made) << i;
    EXPECT_FALSE(known.SurelyAbsent(u"C:\\App", u"made")) << i;  // the folder above, not the run's
    EXPECT_EQ(known.SurelyAbsent(folder, u"x.txt"), made) << i;
  }
}

TEST(LoopFolders, APreparationWithoutARecordIsRepeatedForAFileThatRecords) {
  struct Case {
    bool first_record, then_record, prepared;
  };
  for (const Case c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, true}, Case{true, true, true}}) {
    LoopFolders known;
    known.MarkPrepared(u"C:\\App\\a", c.first_record, {});
    EXPECT_EQ(known.Prepared(u"C:\\App\\a", c.then_record), c.prepared) << c.first_record << c.then_record;
  }
  // Prepared again with a record: a folder the run made stays the run's.
  LoopFolders known;
  known.MarkPrepared(u"C:\\App\\a", false, {u"C:\\App\\a"});
  known.MarkPrepared(u"C:\\App\\a", true, {});
  EXPECT_TRUE(known.Prepared(u"C:\\App\\a", true));
  EXPECT_TRUE(known.SurelyAbsent(u"C:\\App\\a", u"x.txt"));
}

TEST(LoopFolders, OnlyAFolderTheRunMadeVouchesForAMissingName) {
  LoopFolders found;
  found.MarkPrepared(u"C:\\App\\a", true, {});
  EXPECT_FALSE(found.SurelyAbsent(u"C:\\App\\a", u"x.txt"));

  LoopFolders made;
  made.MarkPrepared(u"C:\\App\\a", true, {u"C:\\App\\a"});
  made.Writing(u"C:\\App\\a", u"Read Me.txt");
  EXPECT_FALSE(made.SurelyAbsent(u"C:\\App\\a", u"read me.TXT"));
  EXPECT_TRUE(made.SurelyAbsent(u"C:\\App\\a", u"other.txt"));
  made.Writing(u"C:\\App\\b", u"other.txt");  // another folder's name is not this folder's
  EXPECT_TRUE(made.SurelyAbsent(u"C:\\App\\a", u"other.txt"));

  made.ForgetNames();  // a package step ran
  EXPECT_FALSE(made.SurelyAbsent(u"C:\\App\\a", u"other.txt"));
  EXPECT_TRUE(made.Prepared(u"C:\\App\\a", true));
}

TEST(LoopFolders, TheFoldersTheRunMadeAreNamesInTheFolderAbove) {
  LoopFolders known;
  // C:\App was there; a and a\b were made for one file.
  known.MarkPrepared(u"C:\\App\\a\\b", true, {u"C:\\App\\a", u"C:\\App\\a\\b"});
  EXPECT_FALSE(known.SurelyAbsent(u"C:\\App", u"c"));  // found, not made: anything may be there
  EXPECT_FALSE(known.SurelyAbsent(u"C:\\App\\a", u"B"));
  EXPECT_TRUE(known.SurelyAbsent(u"C:\\App\\a", u"c"));
  EXPECT_TRUE(known.Prepared(u"C:\\App\\a", true));
  EXPECT_TRUE(known.LinkChecked(u"C:\\App\\a"));

  // Made again after a package step: what was known of the folder's names was of another folder.
  known.Writing(u"C:\\App\\a\\b", u"x.txt");
  known.ForgetNames();
  known.MarkPrepared(u"C:\\App\\a\\b", true, {u"C:\\App\\a\\b"});
  EXPECT_TRUE(known.SurelyAbsent(u"C:\\App\\a\\b", u"x.txt"));
}

TEST(LoopFolders, AFolderBelowANewNameOfAFolderTheRunMadeIsMissingWithEveryLevelAboveIt) {
  LoopFolders known;
  // C:\App was there; new was made for one file, new\kept for another; C:\Found was found.
  known.MarkPrepared(u"C:\\App\\new", true, {u"C:\\App\\new"});
  known.MarkPrepared(u"C:\\App\\new\\kept", true, {u"C:\\App\\new\\kept"});
  known.MarkPrepared(u"C:\\Found", true, {});
  known.Writing(u"C:\\App\\new", u"Written");
  struct Case {
    const char16_t* folder;
    size_t missing;
  };
  const Case cases[] = {
      {u"C:\\App\\new\\a", 1},
      {u"C:\\App\\new\\a\\b\\c", 3},
      {u"c:\\app\\NEW\\A\\b", 2},
      {u"C:\\App\\new\\kept\\a\\b", 2},
      {u"C:\\App\\new\\KEPT\\a", 1},
      {u"C:\\App\\new\\written\\a", 0},  // the run wrote that name: something is there
      {u"C:\\App\\new\\kept", 0},        // known to the loop
      {u"C:\\App\\new", 0},
      {u"C:\\App\\other\\a", 0},  // C:\App was found, not made
      {u"C:\\Found\\a\\b", 0},
      {u"D:\\Elsewhere\\a", 0},                  // nothing known up to the drive
      {u"C:\\App\\new\\a\\..\\..\\other", 0},  // ".." leads back to a folder that may be there
      {u"C:\\App\\new\\a\\.\\b", 0},
      {u"C:\\App\\new\\DATA~1\\b", 0},
      {u"C:\\App\\new\\kept.\\b", 0},  // "kept." is "kept"
      {u"C:\\App\\new\\a/b", 0},
      {u"C:\\App\\new/kept\\b", 0},
  };
  for (const Case& c : cases) {
    const std::u16string folder = c.folder;
    EXPECT_EQ(known.MissingLevels(folder), c.missing) << std::string(folder.begin(), folder.end());
  }
  // A package step ran: what the run wrote into its folders is no longer known.
  known.ForgetNames();
  EXPECT_EQ(known.MissingLevels(u"C:\\App\\new\\a\\b"), 0u);
}

TEST(LoopFolders, SpellingsWindowsMayReadAsAnotherNameVouchForNothing) {
  // A folder spelled so that it may be one the run knows under another spelling is never known.
  for (const std::u16string folder : {u"C:\\App\\DATA~1", u"C:\\App\\data.", u"C:\\App\\data ", u"C:\\App\\.\\data",
                                      u"C:\\App\\x\\..\\data", u"C:\\APPLIC~1\\data", u"C:\\App\\data:s"}) {
    LoopFolders known;
    known.MarkPrepared(folder, true, {folder});
    EXPECT_FALSE(known.Prepared(folder, false)) << std::string(folder.begin(), folder.end());
    EXPECT_FALSE(known.SurelyAbsent(folder, u"x.txt")) << std::string(folder.begin(), folder.end());
  }
  // Nor when it is asked about right after folders the loop knows.
  LoopFolders plain;
  plain.MarkPrepared(u"C:\\App\\data", true, {u"C:\\App\\data"});
  plain.MarkPrepared(u"C:\\App\\more", true, {u"C:\\App\\more"});
  for (const std::u16string folder : {u"C:\\App\\data.", u"C:\\App\\.\\data", u"C:\\App\\data:s"}) {
    EXPECT_TRUE(plain.Prepared(u"C:\\App\\data", true));
    EXPECT_TRUE(plain.Prepared(u"C:\\App\\more", true));
    EXPECT_FALSE(plain.Prepared(folder, false)) << std::string(folder.begin(), folder.end());
  }
  LoopFolders unc;
  unc.MarkPrepared(u"\\\\server\\share\\App", true, {u"\\\\server\\share\\App"});
  EXPECT_TRUE(unc.SurelyAbsent(u"\\\\server\\share\\App", u"x.txt"));

  // Such a file name is never taken as missing, and once written it leaves the folder's names
  // unknown: "x.txt." and "x.txt::$DATA" are "x.txt".
  LoopFolders known;
  known.MarkPrepared(u"C:\\App\\a", true, {u"C:\\App\\a"});
  for (const std::u16string name : {u"x.txt.", u"x.txt ", u"XTXT~1", u"..", u".", u"x.txt::$DATA"})
    EXPECT_FALSE(known.SurelyAbsent(u"C:\\App\\a", name)) << std::string(name.begin(), name.end());
  known.Writing(u"C:\\App\\a", u"x.txt.");
  EXPECT_FALSE(known.SurelyAbsent(u"C:\\App\\a", u"x.txt"));
  EXPECT_FALSE(known.SurelyAbsent(u"C:\\App\\a", u"y.txt"));
}

}  // namespace
}  // namespace halberd::install
