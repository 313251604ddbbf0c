// StagedFile owns the new content of a file until it takes the file's place:
// it lies beside the target, becomes the target only when committed, and is
// gone on every other way out.

#include "http/StagedFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files/TempDir.h"

namespace {

TEST(StagedFileTest, ACommittedFileTakesTheTargetsPlace) {
  TempDir dir;
  dir.write("a.map", "old");
  StagedFile staged;
  ASSERT_TRUE(staged.open(dir.file("a.map").c_str()));
  EXPECT_FALSE(staged.isElsewhere());
  EXPECT_EQ(staged.getTargetPath(), dir.file("a.map"));
  ASSERT_TRUE(staged.write("new ", 4));
  ASSERT_TRUE(staged.write("map", 3));
  EXPECT_EQ(dir.read("a.map"), "old");  // nothing changes before the commit
  ASSERT_TRUE(staged.commit());
  EXPECT_EQ(dir.read("a.map"), "new map");
  EXPECT_EQ(dir.listing(), "a.map\n");
}

TEST(StagedFileTest, AFileNotCommittedIsRemovedWhenItGoes) {
  TempDir dir;
  dir.write("a.map", "old");
  {
    StagedFile staged;
    ASSERT_TRUE(staged.open(dir.file("a.map").c_str()));
    ASSERT_TRUE(staged.write("half", 4));
    ASSERT_TRUE(staged.flush());
    EXPECT_EQ(readFile(staged.getPath()), "half");  // readable by its name once flushed
    EXPECT_NE(dir.listing(), "a.map\n");
  }
  EXPECT_EQ(dir.listing(), "a.map\n");
  EXPECT_EQ(dir.read("a.map"), "old");
  {
    StagedFile finished;
    ASSERT_TRUE(finished.open(dir.file("b.map").c_str()));
    ASSERT_TRUE(finished.finish());
  }
  EXPECT_EQ(dir.listing(), "a.map\n");
}

TEST(StagedFileTest, AReleasedFileIsTheCallersToPutInPlace) {
  TempDir dir;
  std::string path;
  {
    StagedFile staged;
    ASSERT_TRUE(staged.open(dir.file("a.map").c_str()));
    ASSERT_TRUE(staged.write("body", 4));
    path = staged.release();
  }
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(readFile(path), "body");
  EXPECT_FALSE(dir.exists("a.map"));
}

// A second staged file for the same target lies where the first lies and is
// put in place the same way.
TEST(StagedFileTest, AFileOpenedBesideAnotherIsCommittedToTheSameTarget) {
  TempDir dir;
  dir.write("a.map", "old");
  StagedFile first;
  ASSERT_TRUE(first.open(dir.file("a.map").c_str()));
  StagedFile second;
  ASSERT_TRUE(second.openBeside(first));
  EXPECT_NE(second.getPath(), first.getPath());
  EXPECT_EQ(second.getTargetPath(), first.getTargetPath());
  EXPECT_EQ(second.isElsewhere(), first.isElsewhere());
  ASSERT_TRUE(second.write("second", 6));
  ASSERT_TRUE(second.commit());
  first.discard();
  EXPECT_EQ(dir.read("a.map"), "second");
  EXPECT_EQ(dir.listing(), "a.map\n");
}

TEST(StagedFileTest, NoFileIsStagedForATargetInAMissingFolder) {
  TempDir dir;
  StagedFile staged;
  EXPECT_FALSE(staged.open(dir.file("missing/a.map").c_str()));
  EXPECT_FALSE(staged.isOpen());
  EXPECT_FALSE(staged.write("x", 1));
  EXPECT_FALSE(staged.commit());
  EXPECT_EQ(dir.listing(), "");
}

}  // namespace
