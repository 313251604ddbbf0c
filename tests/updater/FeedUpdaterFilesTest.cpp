// What a check does on disk: failed writes, leftovers, permissions, links and staging.

#include "updater/FeedUpdaterTestFixture.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "support/files/AbandonedTempFile.h"
#include "support/files/OrdinaryUser.h"
#include "support/files/Symlinks.h"

namespace {

#ifndef _WIN32
// Limits the size of any file this process writes while it lives; a write past
// it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, so no write can meet the limit while SIGXFSZ
  // still has its default action, which ends the process.
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    // Only the soft limit is lowered. The hard limit keeps its value, so the destructor can raise
    // the soft one again without special rights.
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Undoes the constructor in reverse: the old limit returns first, and only then does the signal
  // get its old handler back. Both settings belong to the whole process and would otherwise reach
  // the tests that run later.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool isActive() const { return active_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
  bool active_ = false;
};
#endif

TEST_F(FeedUpdaterTest, FailedWritesNeverLeaveHalfAMap) {
#ifdef _WIN32
  GTEST_SKIP() << "needs setrlimit(RLIMIT_FSIZE) to make writes fail: Windows has no per-process "
                  "file size limit";
#else
  // A compact body of 1,200 bytes grows past 2,000 when the stamp write lays
  // it out again; a body of 2,400 bytes does not fit at all.
  std::string small = "<map><meta></meta><d>", large = small;
  // Opening tags of 21 bytes, 300 elements of 4 bytes and closing tags of 10 bytes make 1,231
  // bytes, under the limit of 2,000; with 600 elements the sum is 2,431, over it.
  for (int i = 0; i < 300; ++i) small += "<e/>";
  for (int i = 0; i < 600; ++i) large += "<e/>";
  small += "</d></map>";
  large += "</d></map>";
  publishFeed(FeedTime, {{"small.xml", "2"}, {"large.xml", "2"}});
  server_.setFile("/maps/small.xml", small);
  server_.setFile("/maps/large.xml", large);
  writeFile(mapPath("large.xml"), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);

  std::string output;
  {
    // The limit covers the cached feed as well, which must fit in 2,000 bytes for the check to
    // reach the maps. The block ends it before the results are compared and before the second
    // check.
    FileSizeLimit limit(2000);
    ASSERT_TRUE(limit.isActive());
    output = nextCheck(updater.get());
  }
  // The body of small.xml arrived whole but its stamp could not be written:
  // the map is not put in place unstamped, the download fails.
  EXPECT_EQ(output,
            "Checking RSS feed... \n"
            "Downloading small.xml... Failed\n"
            "Error downloading small.xml: Failed writing destination file\n"
            "Updating large.xml from version 1 to version 2... Failed\n"
            "Error downloading large.xml: Failed writing destination file\n");
  EXPECT_FALSE(work_.exists("maps/small.xml"));
  EXPECT_EQ(readFile(mapPath("large.xml")), stampedMap("1"));
  // An exact listing of both folders shows that neither failed write left a temporary file behind,
  // which checks of single names would not notice.
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");
  EXPECT_EQ(work_.listing("maps"), "large.xml\n");

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading small.xml... Done\n"
            "Updating large.xml from version 1 to version 2... Done\n");
  EXPECT_EQ(stampOf("small.xml"), 2);
  EXPECT_EQ(stampOf("large.xml"), 2);
#endif
}

// Runs a failed and then a successful download of p.map next to files whose names look like its
// temporary files. Those files carry version 1, as the feed says, so the check has no reason to
// download them and a change in them can only come from clearing up.
TEST_F(FeedUpdaterTest, NeverTouchesListedFilesWithTheNameOfATemporaryFile) {
  // Titles of every temporary shape the tool ever used, listed next to the map
  // they would belong to.
  const std::vector<std::string> clashes = {"p.map.part", "p.map.ktmp-Ab12Cd", "p.map.KTMP-zz99zz",
                                            "p.map.tmp-Ab12Cd"};
  std::vector<Item> items;
  for (const std::string& title : clashes) {
    items.push_back({title, "1"});
    writeFile(mapPath(title), stampedMap("1"));
  }
  items.push_back({"p.map", "2"});
  publishFeed(FeedTime, items);
  // With the map gone from the server the first check fails, so the clearing up after a failure is
  // tried before that after a success.
  server_.removeFile("/maps/p.map");
  auto updater = makeUpdater(60, 10, 0);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading p.map... Failed\n"
            "Error downloading p.map: 404 - Not Found\n");
  for (const std::string& title : clashes) {
    EXPECT_EQ(readFile(mapPath(title)), stampedMap("1")) << title;
  }
  server_.setFile("/maps/p.map", mapBody("p.map"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading p.map... Done\n");
  for (const std::string& title : clashes) {
    EXPECT_EQ(readFile(mapPath(title)), stampedMap("1")) << title;
  }
  EXPECT_EQ(stampOf("p.map"), 2);
  EXPECT_EQ(work_.listing("maps"),
            "p.map\np.map.KTMP-zz99zz\np.map.ktmp-Ab12Cd\np.map.part\np.map.tmp-Ab12Cd\n");

  // A title of the temporary shape is itself downloaded like any other map.
  publishFeed(FeedTime, {{"q.map.ktmp-Ab12Cd", "3"}});
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading q.map.ktmp-Ab12Cd... Done\n");
  EXPECT_EQ(stampOf("q.map.ktmp-Ab12Cd"), 3);
}

// Leftovers are the files a killed run made; every other file of that shape
// is the operator's, whoever owns it and however many names it has.
TEST_F(FeedUpdaterTest, LeftoversOfAKilledRunGoWithTheNextDownloadOfTheSameMap) {
  // Both links made below lead to this file outside the maps folder. If the clearing up worked
  // through a link, the damage would show here.
  std::filesystem::create_directory(work_.file("other"));
  writeFile(work_.file("other/target"), "not ours to remove");
  struct Leftover {
    std::string name;
    std::string how;
    bool removed;
  };
  std::vector<Leftover> leftovers;
  for (int i = 0; i < 2; ++i) {
    const std::string killed = leaveAbandonedTempFile(mapPath("a.map"), "left by a killed run");
    // The name is what follows the last slash. Without a slash rfind gives npos, and npos + 1
    // wraps to 0, which keeps the whole string.
    leftovers.push_back({killed.substr(killed.rfind('/') + 1), "a killed download", true});
  }
  // The feed lists a.map only, so a real leftover of b.map has to stay when a.map is downloaded.
  const std::string other = leaveAbandonedTempFile(mapPath("b.map"), "left by a killed run");
  leftovers.push_back({other.substr(other.rfind('/') + 1), "b.map's: goes with b.map", false});
  // Two names have six characters after the dash, like the other temporary names in these tests,
  // and the third has five. The name alone must not be enough to remove a file.
  for (const char* name : {"a.map.ktmp-Ab12Cd", "a.map.ktmp-000000", "a.map.ktmp-Ab12C"}) {
    writeFile(mapPath(name), "the operator's");
    leftovers.push_back({name, "the operator's, of the shape or near it", false});
  }
  // A hard link looks like any regular file; its link count of 2 is what tells it from a file with
  // a single name.
  std::filesystem::create_hard_link(work_.file("other/target"), mapPath("a.map.ktmp-linked"));
  leftovers.push_back({"a.map.ktmp-linked", "a second name of another file", false});
  if (canMakeSymlinks()) {
    std::filesystem::create_symlink(work_.file("other/target"), mapPath("a.map.ktmp-symlnk"));
    leftovers.push_back({"a.map.ktmp-symlnk", "a link, not a file", false});
  }
#ifndef _WIN32
  // Only root can give a file away, so this case is added when the tests run as root.
  if (geteuid() == 0) {
    writeFile(mapPath("a.map.ktmp-Nobody"), "the operator's");
    ASSERT_EQ(chown(mapPath("a.map.ktmp-Nobody").c_str(), 65534, 65534), 0);
    leftovers.push_back({"a.map.ktmp-Nobody", "another user's", false});
  }
#endif
  publishFeed(FeedTime, {{"a.map", "1"}});
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  for (const Leftover& leftover : leftovers) {
    // symlink_status looks at the link itself. A plain exists() on the path would follow it and
    // report on the target instead.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(mapPath(leftover.name))),
              !leftover.removed)
        << leftover.name << ": " << leftover.how;
  }
  EXPECT_EQ(readFile(work_.file("other/target")), "not ours to remove");
  EXPECT_EQ(readFile(mapPath("a.map.ktmp-Ab12Cd")), "the operator's");
  EXPECT_EQ(stampOf("a.map"), 1);
}

// Of two leftovers made in the same way, one has its name listed as a map in the feed and stays,
// while the other goes.
TEST_F(FeedUpdaterTest, LeftoversOfAKilledFeedDownloadGoWithTheNextFeed) {
  struct Leftover {
    std::string name;
    bool removed;
  };
  const std::string killed = leaveAbandonedTempFile(work_.file("autoupdate.xml"), "left");
  const std::string listed = leaveAbandonedTempFile(work_.file("autoupdate.xml"), "left");
  const Leftover leftovers[] = {
      {killed.substr(killed.rfind('/') + 1), true},
      {listed.substr(listed.rfind('/') + 1), false},  // the feed lists a map of that name
      {"autoupdate.xml.ktmp-Ab12Cd", false},          // the operator's
      {"autoupdate.xml.part", false},
  };
  // The two abandoned files exist already and are skipped, so they stay just as
  // leaveAbandonedTempFile made them.
  for (const Leftover& leftover : leftovers) {
    if (!work_.exists(leftover.name)) writeFile(work_.file(leftover.name), "left");
  }
  publishFeed(FeedTime, {{leftovers[1].name, "1"}});
  // The map is already at the listed version, so the check downloads the feed alone and any
  // clearing up comes from that download.
  writeFile(mapPath(leftovers[1].name), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(work_.exists(leftover.name), !leftover.removed) << leftover.name;
  }
}

// A map the operator made read-only, or unreadable, is not replaced when the
// process may not write it: the download fails as an open for writing
// does. Root writes any file, and replaces it keeping its mode.
TEST_F(FeedUpdaterTest, AMapTheProcessMayNotWriteIsNotReplaced) {
  struct ModeCase {
    unsigned mode;
    bool asOrdinaryUser;
    std::string output;
  };
  const std::string unable = "Failed\nError downloading a.map: Unable to write destination file\n";
  const std::string update =
      "Checking RSS feed... \nUpdating a.map from version 1 to version 2... ";
  std::vector<ModeCase> cases = {{0444, true, update + unable}};
#ifndef _WIN32
  // Without read permission the old stamp cannot be read, so the line says Downloading and not
  // Updating, although the map is there.
  cases.push_back({0, true, "Checking RSS feed... \nDownloading a.map... " + unable});
  if (geteuid() == 0) {
    cases.push_back({0444, false, update + "Done\n"});
    cases.push_back({0, false, update + "Done\n"});  // root reads it too
  }
#endif
  OrdinaryUser::openToEveryone(work_.path());
  OrdinaryUser::openToEveryone(work_.file("maps"));
  for (const ModeCase& testCase : cases) {
    // to_string prints the mode in decimal, so 0444 appears in the label as 292.
    const std::string label = std::to_string(testCase.mode) +
                              (testCase.asOrdinaryUser ? " as an ordinary user" : " as root");
    std::filesystem::remove(work_.file("autoupdate.xml"));
    std::error_code ignored;
    // In the first round there is no map yet and the error is ignored; later the map is made
    // writable again so that writeFile can replace its text.
    std::filesystem::permissions(mapPath("a.map"), std::filesystem::perms::all, ignored);
    writeFile(mapPath("a.map"), stampedMap("1"));
    std::filesystem::permissions(mapPath("a.map"),
                                 static_cast<std::filesystem::perms>(testCase.mode));
    publishFeed(FeedTime, {{"a.map", "2"}});
    std::string output;
    {
      // The user is declared before the updater and so outlives it: the updater is made, run and
      // destroyed within the user's lifetime.
      std::unique_ptr<OrdinaryUser> user;
      if (testCase.asOrdinaryUser) user = std::make_unique<OrdinaryUser>();
      auto updater = makeUpdater(60, 10, 0);
      output = nextCheck(updater.get());
    }
    EXPECT_EQ(output, testCase.output) << label;
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(mapPath("a.map").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, testCase.mode) << label;
#endif
    // Readable again, for a user other than root to see what it holds.
    std::filesystem::permissions(mapPath("a.map"), std::filesystem::perms::owner_read);
    const bool replaced = !testCase.asOrdinaryUser;
    EXPECT_EQ(stampOf("a.map"), replaced ? 2 : 1) << label;
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << label;
  }
  // Windows refuses to delete a read-only file, so the owner gets all rights back before the test
  // ends.
  std::filesystem::permissions(mapPath("a.map"), std::filesystem::perms::owner_all);
}

// A writable map in a folder that takes no new file is downloaded elsewhere
// (the working folder, else the system's temporary folder), checked and
// stamped there, and written into the map in place; so is a writable cached
// feed in a working folder that takes no new file.
TEST_F(FeedUpdaterTest, AWritableFileInAFolderThatTakesNoNewFileIsStillUpdated) {
#ifdef _WIN32
  GTEST_SKIP() << NoOrdinaryUserReason;
#else
  TempDir systemTemporary;
  OrdinaryUser::openToEveryone(systemTemporary.path());
  const char* previousTmpdir = std::getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the pointer that getenv gave.
  const std::string keptTmpdir = previousTmpdir != nullptr ? previousTmpdir : "";
  setenv("TMPDIR", systemTemporary.path().c_str(), 1);
  struct FolderCase {
    std::string name;
    bool workingFolderTakesFiles;
  };
  const FolderCase cases[] = {{"read-only maps folder", true},
                              {"read-only maps and working folder", false}};
  for (const FolderCase& testCase : cases) {
    chmod(work_.path().c_str(), 0777);
    chmod(work_.file("maps").c_str(), 0777);
    writeFile(mapPath("a.map"), stampedMap("1"));
    chmod(mapPath("a.map").c_str(), 0666);
    writeFile(work_.file("autoupdate.xml"), "the last feed");
    chmod(work_.file("autoupdate.xml").c_str(), 0666);
    FileIdentity before;
    ASSERT_TRUE(FileSystem::getFileIdentity(mapPath("a.map").c_str(), &before));
    // The folders are closed only after the files are in them. Mode 0555 then forbids new names,
    // while the files with mode 0666 can still be written.
    chmod(work_.file("maps").c_str(), 0555);
    // With the working folder closed too, only the folder in TMPDIR is left for staging.
    if (!testCase.workingFolderTakesFiles) chmod(work_.path().c_str(), 0555);
    publishFeed(FeedTime, {{"a.map", "2"}});
    std::string output;
    {
      // Folder modes do not hold root back, so the check has to run as an ordinary user.
      OrdinaryUser user;
      auto updater = makeUpdater(60, 10, 0);
      output = nextCheck(updater.get());
    }
    chmod(work_.path().c_str(), 0777);
    chmod(work_.file("maps").c_str(), 0777);
    EXPECT_EQ(output, "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n")
        << testCase.name;
    EXPECT_EQ(stampOf("a.map"), 2) << testCase.name;
    FileIdentity after;
    ASSERT_TRUE(FileSystem::getFileIdentity(mapPath("a.map").c_str(), &after));
    // A rename would have put a file with another index under this name.
    EXPECT_EQ(after.fileIndex, before.fileIndex) << testCase.name << ": written in place";
    // The placeholder text has no <rss in it, so finding that shows that the cached feed was
    // written too.
    EXPECT_NE(readFile(work_.file("autoupdate.xml")).find("<rss"), std::string::npos)
        << testCase.name;
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << testCase.name;
    EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n") << testCase.name;
    EXPECT_EQ(systemTemporary.listing(), "") << testCase.name;
  }
  if (keptTmpdir.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", keptTmpdir.c_str(), 1);
  }
#endif
}

TEST_F(FeedUpdaterTest, AReplacedMapKeepsItsOwnerWhenTheProcessMayGiveIt) {
#ifdef _WIN32
  GTEST_SKIP() << "gives files to another POSIX user with chown";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::pair<const char*, std::string> bodies[] = {{"a.map", mapBody("a.map")},
                                                        {"b.map", "<map><data/></map>"}};
  std::vector<Item> items;
  for (const auto& body : bodies) {
    writeFile(mapPath(body.first), stampedMap("1"));
    ASSERT_EQ(chown(mapPath(body.first).c_str(), 65534, 65534), 0);
    items.push_back({body.first, "2"});
  }
  publishFeed(FeedTime, items);
  for (const auto& body : bodies) server_.setFile(std::string("/maps/") + body.first, body.second);
  auto updater = makeUpdater(60, 10, 0);
  nextCheck(updater.get());
  for (const auto& body : bodies) {
    struct stat info;
    ASSERT_EQ(stat(mapPath(body.first).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << body.first;
    EXPECT_EQ(info.st_gid, 65534u) << body.first;
    // The owner would also be right on a map that was never replaced, and the output of the check
    // is not looked at, so the content is checked as well.
    EXPECT_EQ(readFile(mapPath(body.first)).find("local"), std::string::npos) << body.first;
  }
#endif
}

TEST_F(FeedUpdaterTest, AReplacedMapKeepsItsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "checks POSIX mode bits; a Windows file takes its folder's access rules";
#else
  namespace fs = std::filesystem;
  // In octal these are 0600, 0740 and 0644, printed in the labels as 384, 480 and 420. As they
  // differ, no single mode given to new files could satisfy all the cases.
  const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                             fs::perms::owner_all | fs::perms::group_read,
                             fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read};
  // With and without meta: the stamp write and the plain rename.
  const std::pair<const char*, std::string> bodies[] = {{"stamped", mapBody("m")},
                                                        {"without meta", "<map><data/></map>"}};
  for (fs::perms mode : modes) {
    for (const auto& body : bodies) {
      const std::string label =
          std::string(body.first) + " mode " + std::to_string(static_cast<int>(mode));
      writeFile(mapPath("a.map"), stampedMap("1"));
      fs::permissions(mapPath("a.map"), mode);
      publishFeed(FeedTime, {{"a.map", "2"}});
      server_.setFile("/maps/a.map", body.second);
      auto updater = makeUpdater(60, 10, 0);
      EXPECT_EQ(nextCheck(updater.get()),
                "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n")
          << label;
      EXPECT_EQ(fs::status(mapPath("a.map")).permissions(), mode) << label;
      EXPECT_EQ(readFile(mapPath("a.map")).find("local"), std::string::npos) << label;
    }
  }
#endif
}

TEST_F(FeedUpdaterTest, ASymlinkedMapReplacesTheFileItPointsAt) {
  if (!canMakeSymlinks()) GTEST_SKIP() << NoSymlinksReason;
  namespace fs = std::filesystem;
  fs::create_directory(work_.file("store"));
  writeFile(work_.file("store/a.map"), stampedMap("1"));
  writeFile(work_.file("store/b.map"), stampedMap("1"));
  fs::create_symlink(work_.file("store/a.map"), mapPath("a.map"));  // absolute
  // A relative target counts from the folder of the link, maps, and not from the working folder.
  fs::create_symlink("../store/b.map", mapPath("b.map"));           // relative
  fs::create_symlink("b.map", mapPath("c.map"));                    // a chain
  fs::create_symlink(work_.file("store/d.map"), mapPath("d.map"));  // dangling
  // c.map leads through b.map to store/b.map. The maps are taken in feed order, so b.map brings
  // that file to 2 first, and c.map then finds version 2 and takes it to 3.
  publishFeed(FeedTime, {{"a.map", "2"}, {"b.map", "2"}, {"c.map", "3"}, {"d.map", "2"}});
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Updating a.map from version 1 to version 2... Done\n"
            "Updating b.map from version 1 to version 2... Done\n"
            "Updating c.map from version 2 to version 3... Done\n"
            "Downloading d.map... Done\n");
  for (const char* name : {"a.map", "b.map", "c.map", "d.map"}) {
    // is_symlink looks at the name itself; a rename onto the link would have left a regular file
    // there.
    EXPECT_TRUE(fs::is_symlink(mapPath(name))) << name;
  }
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("store/a.map").c_str()), 2);
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("store/b.map").c_str()), 3);
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("store/d.map").c_str()), 2);
  // store/d.map was made by the download through the dangling link, and there is no store/c.map
  // because c.map shares the file of b.map.
  EXPECT_EQ(work_.listing("store"), "a.map\nb.map\nd.map\n");
  EXPECT_EQ(work_.listing("maps"), "a.map\nb.map\nc.map\nd.map\n");
}

}  // namespace
