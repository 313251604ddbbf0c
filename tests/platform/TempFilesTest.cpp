/*
 * Checks the temporary files that TempFiles makes beside a target file: how their names are built
 * and recognised, that each one is new, and which leftovers the clean-up may delete. The tests
 * that touch the disk each work in a TempDir of their own, so a listing shows only what that test
 * left there. leaveAbandonedTempFile supplies leftovers that nobody uses, while
 * createTempFileBeside and openTempFileBeside supply files this process still holds; the removal
 * tests rest on that difference.
 */
#include "platform/TempFiles.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/files/AbandonedTempFile.h"
#include "support/files/Symlinks.h"
#include "support/files/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
// whole; "dir/map" gives "map".
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// The table pins the rule down: the target's own name, then ".ktmp-", then exactly six characters,
// with case mattering. "Ab12C" has five and "Ab12Cde" seven, so both fail, as do a dash or a dot
// among the six. A doubled suffix belongs to the temporary file as its target, not to "a.map".
TEST(TempFilesTest, TellsTemporaryNamesOfAFileFromOthers) {
  struct NameCase {
    std::string name;
    std::string target;
    bool temporary;
  };
  const NameCase cases[] = {
      {"a.map.ktmp-Ab12Cd", "a.map", true},
      {"a.map.ktmp-000000", "a.map", true},
      {"a.map.ktmp-zzzzzz", "a.map", true},
      {"a.map.ktmp-Ab12C", "a.map", false},
      {"a.map.ktmp-Ab12Cde", "a.map", false},
      {"a.map.ktmp-Ab-2Cd", "a.map", false},
      {"a.map.ktmp-Ab.2Cd", "a.map", false},
      {"a.map.KTMP-Ab12Cd", "a.map", false},
      {"a.map.tmp-Ab12Cd", "a.map", false},
      {"a.map.part", "a.map", false},
      {"A.map.ktmp-Ab12Cd", "a.map", false},
      {"b.map.ktmp-Ab12Cd", "a.map", false},
      {"xa.map.ktmp-Ab12Cd", "a.map", false},
      {"a.map.ktmp-Ab12Cd.ktmp-Ab12Cd", "a.map", false},
      {"a.map.ktmp-Ab12Cd.ktmp-Ab12Cd", "a.map.ktmp-Ab12Cd", true},
      {"a.map", "a.map", false},
      {".ktmp-Ab12Cd", "", true},
  };
  for (const NameCase& testCase : cases) {
    EXPECT_EQ(TempFiles::isTempNameOf(testCase.name, testCase.target), testCase.temporary)
        << testCase.name << " of " << testCase.target;
  }
}

TEST(TempFilesTest, TemporaryFilesAreNewAndPrivate) {
  TempDir dir;
  dir.write("map", "old");
  // A file literally named after the XXXXXX pattern must be neither reused nor overwritten; its
  // content is compared again further down.
  dir.write("map.ktmp-XXXXXX", "a file of the pattern's own name");
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("map").c_str(), name));
    // insert().second is false when the name is already in the set, so a repeat among the twenty
    // calls fails here. The files are kept, so every later call has to avoid the earlier ones.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(TempFiles::isTempNameOf(name.substr(name.rfind('/') + 1), "map")) << name;
    EXPECT_EQ(fs::file_size(name), 0u) << name;
#ifndef _WIN32
    // Windows has no mode bits: a new file takes its folder's access rules.
    EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << name;
#endif
  }
  std::string streamName;
  std::FILE* file = TempFiles::openTempFileBeside(dir.file("map").c_str(), streamName);
  ASSERT_NE(file, nullptr);
  // The stream variant must also avoid the names handed out by createTempFileBeside, whose files
  // still exist.
  EXPECT_EQ(names.count(streamName), 0u);
  EXPECT_GE(std::fputs("body", file), 0);
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(readFile(streamName), "body");
  EXPECT_EQ(dir.read("map"), "old");
  EXPECT_EQ(dir.read("map.ktmp-XXXXXX"), "a file of the pattern's own name");

  std::string name;
  // The folder "missing" does not exist, so both variants must report failure in their own way:
  // false and a null stream.
  EXPECT_FALSE(TempFiles::createTempFileBeside(dir.file("missing/map").c_str(), name));
  EXPECT_EQ(TempFiles::openTempFileBeside(dir.file("missing/map").c_str(), name), nullptr);
}

// Another name of the same shape for the same file no longer matches it.
TEST(TempFilesTest, ATemporaryNameIsWorkedOutFromTheFilesOwnIdentity) {
  TempDir dir;
  const std::string leftover = leaveAbandonedTempFile(dir.file("map"), "x");
  ASSERT_FALSE(leftover.empty());
  EXPECT_TRUE(TempFiles::isTempNameOf(nameOf(leftover), "map")) << leftover;
  const std::string renamed = dir.file("map.ktmp-Zz99Zz");
  // A rename keeps the file's identity and changes only the six characters, so name and identity
  // now disagree and the removal must refuse.
  fs::rename(leftover, renamed);
  EXPECT_FALSE(TempFiles::removeAbandonedTempFile(renamed.c_str()));
  // With its first name back the same file is removable, which shows that the name alone caused
  // the refusal and that the refused call left the file in place.
  fs::rename(renamed, leftover);
  EXPECT_TRUE(TempFiles::removeAbandonedTempFile(leftover.c_str()));
  // Neighbouring identities give unrelated characters; the same, the same.
  EXPECT_NE(TempFiles::uniqueOfIdentity(1000, 0), TempFiles::uniqueOfIdentity(1001, 0));
  // The second argument counts too: with the first one equal, a different second one must still
  // change the result.
  EXPECT_NE(TempFiles::uniqueOfIdentity(1000, 0), TempFiles::uniqueOfIdentity(1000, 1));
  EXPECT_EQ(TempFiles::uniqueOfIdentity(1000, 5), TempFiles::uniqueOfIdentity(1000, 5));
}

// Names of 1 to 254 bytes, each the largest a file system takes beside the
// temporary name's 12 bytes of its own, and some multi-byte ones.
TEST(TempFilesTest, EveryNameAFileCanHaveGetsATemporaryFileBesideIt) {
  TempDir dir;
  const std::string e = "\xC3\xA9";  // é: a cut must not fall inside it
  struct NameCase {
    std::string name;
    size_t stemLength;
  };
  // The stem is cut so that stem plus 12 bytes stays within 255, hence 243 at most. With 242 "e"
  // bytes, the two-byte é would fill bytes 243 and 244, so the cut falls back to 242. With 241 "f"
  // bytes the first é ends exactly at 243 and is kept whole.
  const NameCase cases[] = {
      {"a.map", 5},
      {std::string(243, 'a'), 243},
      {std::string(244, 'b'), 243},
      {std::string(250, 'c') + ".map", 243},
      {std::string(254, 'd'), 243},
      {std::string(242, 'e') + e + "xyz", 242},
      {std::string(241, 'f') + e + e, 243},
  };
  for (const NameCase& testCase : cases) {
    const std::string label = std::to_string(testCase.name.size()) + " bytes";
    const std::string target = dir.file(testCase.name);
    writeFile(target, "old");
    ASSERT_EQ(readFile(target), "old") << label << ": the file system takes no such name";
    std::string temporary;
    ASSERT_TRUE(TempFiles::createTempFileBeside(target.c_str(), temporary)) << label;
    const std::string name = nameOf(temporary);
    EXPECT_LE(name.size(), 255u) << label;
    EXPECT_EQ(name.substr(0, testCase.stemLength), testCase.name.substr(0, testCase.stemLength))
        << label;
    EXPECT_EQ(TempFiles::tempStemOf(testCase.name).size(), testCase.stemLength) << label;
    EXPECT_TRUE(TempFiles::isTempNameOf(name, testCase.name)) << label;
    writeFile(temporary, "new");
    // The replacement uses up the temporary file, so once the target is removed too, nothing of
    // this case should remain; the empty listing after the loop checks that for all cases
    // together.
    ASSERT_TRUE(FileSystem::replaceFile(temporary.c_str(), target.c_str())) << label;
    EXPECT_EQ(readFile(target), "new") << label;
    fs::remove(fs::u8path(target));
  }
  EXPECT_EQ(dir.listing(), "");
}

// The clean-up of leftovers removes exactly the files a killed run of the
// program made: no file in use, and no file of the operator's however much it
// looks like one.
TEST(TempFilesTest, OnlyAbandonedTemporaryFilesOfTheProgramAreRemoved) {
  TempDir dir;
  dir.write("map", "the map");
  const std::string abandoned = leaveAbandonedTempFile(dir.file("map"), "killed");
  ASSERT_FALSE(abandoned.empty());
  std::string inUse;
  // This file stays in use by the running test process, so the clean-up has to leave it alone
  // although its name is a genuine one.
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("map").c_str(), inUse));
  std::string streamed;
  std::FILE* stream = TempFiles::openTempFileBeside(dir.file("map").c_str(), streamed);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fclose(stream), 0);  // still in use after its stream closed

  struct Decoy {
    std::string name;
    std::string how;
  };
  std::vector<Decoy> decoys = {
      {"map.ktmp-Ab12Cd", "an operator's file of the shape"},
      {"map.ktmp-000000", "another"},
  };
  for (const Decoy& decoy : decoys) dir.write(decoy.name, decoy.how);
  // An operator's copy of a leftover, under the leftover's name elsewhere and
  // back: a new file, whose identity no longer matches.
  const std::string second = leaveAbandonedTempFile(dir.file("map"), "copied");
  ASSERT_FALSE(second.empty());
  const std::string copied = readFile(second);
  fs::remove(second);
  writeFile(second, copied);
  decoys.push_back({nameOf(second), "a copy"});
  if (canMakeSymlinks()) {
    const std::string target = leaveAbandonedTempFile(dir.file("other"), "linked to");
    // The link has a name of the right shape and points to a real leftover. The removal must
    // refuse the link and must not reach through it to the target.
    fs::create_symlink(target, dir.file("map.ktmp-symlnk"));
    decoys.push_back({"map.ktmp-symlnk", "a link to a leftover"});
    decoys.push_back({nameOf(target), "a leftover of another map, linked to"});
  }
#ifndef _WIN32
  // Giving a file to another user takes root's rights, so this case is only built when the test
  // runs as root.
  if (geteuid() == 0) {
    const std::string foreign = leaveAbandonedTempFile(dir.file("map"), "someone else's");
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    decoys.push_back({nameOf(foreign), "a leftover given to another user"});
  }
#endif
  const std::string linked = leaveAbandonedTempFile(dir.file("map"), "linked");
  // The second name leaves the leftover's own name and identity as they were, so only the extra
  // link can be the reason to keep it.
  fs::create_hard_link(linked, dir.file("hard link"));
  decoys.push_back({nameOf(linked), "a leftover with a second name"});

  struct RemovalCase {
    std::string path;
    std::string how;
    bool removed;
  };
  fs::create_directory(dir.file("map.ktmp-Fo1der"));
  std::vector<RemovalCase> cases = {
      {abandoned, "a killed run's", true},
      {inUse, "in use", false},
      {streamed, "in use, stream closed", false},
      {dir.file("map.ktmp-Fo1der"), "a folder of the shape", false},
  };
  for (const Decoy& decoy : decoys) {
    // The link's target is itself a genuine leftover, so it is not passed to the removal as a file
    // to be kept. Its survival shows through the link: reading the link afterwards must still give
    // "linked to".
    if (decoy.how != "a leftover of another map, linked to") {
      cases.push_back({dir.file(decoy.name), decoy.how, false});
    }
  }
  for (const RemovalCase& testCase : cases) {
    const std::string content = readFile(testCase.path);
    EXPECT_EQ(TempFiles::removeAbandonedTempFile(testCase.path.c_str()), testCase.removed)
        << testCase.how;
    // symlink_status looks at the entry itself and does not follow it, so a link counts as present
    // whatever became of its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(testCase.path)), !testCase.removed) << testCase.how;
    if (!testCase.removed) {
      EXPECT_EQ(readFile(testCase.path), content) << testCase.how;
    }
  }
  EXPECT_EQ(dir.read("map"), "the map");

  // Once the files in use are done with, nothing of theirs is left either.
  writeFile(inUse, "new");
  ASSERT_TRUE(FileSystem::replaceFile(inUse.c_str(), dir.file("map").c_str()));
  EXPECT_TRUE(FileSystem::removeFile(streamed.c_str()));
  EXPECT_EQ(dir.read("map"), "new");
}

// Three leftovers of "map" must go in one call, while the leftover of "other" and the operator's
// look-alike stay. The listing is sorted, and "map" comes before "other", so the expected text has
// a fixed order.
TEST(TempFilesTest, AllAbandonedFilesOfATargetGoAtOnce) {
  TempDir dir;
  std::vector<std::string> leftovers;
  for (int i = 0; i < 3; ++i) leftovers.push_back(leaveAbandonedTempFile(dir.file("map"), "x"));
  leftovers.push_back(leaveAbandonedTempFile(dir.file("other"), "x"));
  dir.write("map.ktmp-Ab12Cd", "an operator's");
  TempFiles::removeAbandonedTempFilesOf(dir.file("map").c_str());
  EXPECT_EQ(dir.listing(), "map.ktmp-Ab12Cd\n" + nameOf(leftovers[3]) + "\n");
}

}  // namespace
