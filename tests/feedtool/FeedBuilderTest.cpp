/*
 * Builds feeds from small map files in a temporary directory and checks the items, versions,
 * left-out names and files that result. The fixture holds the directory; a test writes maps into
 * it, and buildAndRead runs FeedBuilder, reads the feed back through FeedReader and compares the
 * checks of the listed items with the files on disk. Versions pass from one build to the next
 * through a state file beside the feed, so in tests with several builds the order of writes and
 * builds matters. Links and time texts are tested apart, without a folder.
 */
#include "feedtool/FeedBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feedtool/FileDigest.h"
#include "http/BodyCheck.h"
#include "support/files/TempDir.h"
#include "updater/FeedItems.h"
#include "updater/FeedReader.h"

namespace {

const char Base[] = "http://maps.example.org/maps";
const char Time[] = "2026-12-19 06:00:00";

// A map without a version of its own, so the number in the feed has to come from the builder.
// Different data gives different content, which is what raises that number.
std::string unstamped(const std::string& data) {
  return "<map><meta></meta><data>" + data + "</data></map>";
}

// A map that carries its version in its meta element; the feed is expected to repeat that number.
std::string stamped(unsigned version, const std::string& data) {
  return "<map><meta><version>" + std::to_string(version) + "</version></meta><data>" + data +
         "</data></map>";
}

class FeedBuilderTest : public ::testing::Test {
 protected:
  // The empty-folder test builds without writing a map, so the folder has to exist before that.
  void SetUp() override { std::filesystem::create_directory(dir_.file("maps")); }

  std::string maps() const { return dir_.file("maps"); }
  std::string feedPath() const { return dir_.file("feed.xml"); }

  // Builds the feed of the folder, then reads it as the program does: one
  // line per item, "title link version", and its checks compared with the
  // file's own.
  std::string buildAndRead(const std::string& time = Time) {
    // A new builder for each call: what a later build knows of an earlier one can come only from
    // the files on disk, not from this object.
    FeedBuilder builder;
    // EXPECT and not ASSERT, as ASSERT returns without a value and cannot stand in a function that
    // returns a string. After a failed build the reading below therefore still runs.
    EXPECT_TRUE(builder.build(maps(), Base, feedPath(), time)) << builder.getErrorText();
    leftOut_ = builder.getLeftOut();
    FeedItems items;
    FeedReader reader;
    EXPECT_TRUE(reader.read(feedPath().c_str(), &items));
    EXPECT_TRUE(items.hasChannel());
    EXPECT_EQ(std::string(items.getTime()), time);
    std::string text;
    for (size_t index = 0; index < items.getItemCount(); ++index) {
      const FeedItems::Item item = items.getItem(index);
      text += std::string(item.title) + " " + item.link + " " + std::to_string(item.version) + "\n";
      unsigned char digest[BodyCheck::DigestSize];
      uint64_t size = 0;
      // The title serves as the file name here, so a title that names no file in the folder fails
      // as well. Digest and size come from the file itself, independent of what the feed says.
      EXPECT_TRUE(FileDigest::compute((maps() + "/" + item.title).c_str(), digest, &size));
      EXPECT_TRUE(item.hasSha256 && item.hasSize) << item.title;
      EXPECT_EQ(BodyCheck::toHex(item.sha256), BodyCheck::toHex(digest)) << item.title;
      EXPECT_EQ(item.size, size) << item.title;
    }
    return text;
  }

  TempDir dir_;
  std::vector<std::string> leftOut_;
};

TEST_F(FeedBuilderTest, ListsEveryMapTheProgramTakesAndTellsTheOthers) {
  // The link becomes 28 characters of base, a slash and 240 letters, 269 in all, so this map is
  // refused for its link and not for its title.
  const std::string longName(240, 'l');
  dir_.write("maps/a b.map", unstamped("space"));
  dir_.write("maps/Fj\xc3\xb6rd Pass.map", stamped(7, "fjord"));
  dir_.write("maps/100%#.map", unstamped("signs"));
  dir_.write("maps/config.xml", "<config/>");
  dir_.write("maps/Temp.Dat", "probe");
  dir_.write("maps/" + longName, unstamped("long"));
  std::filesystem::create_directory(dir_.file("maps/sub"));
  // Items come in byte order of their names, '1' before 'F' before 'a', and not in the order of
  // writing. The percent sign of the name is itself escaped, so 100%#.map turns into
  // 100%25%23.map.
  EXPECT_EQ(buildAndRead(),
            "100%#.map http://maps.example.org/maps/100%25%23.map 1\n"
            "Fj\xc3\xb6rd Pass.map http://maps.example.org/maps/Fj%C3%B6rd%20Pass.map 7\n"
            "a b.map http://maps.example.org/maps/a%20b.map 1\n");
  // Left-out entries follow the same byte order, each with its reason. The folder "sub" is told
  // too and not entered.
  EXPECT_EQ(leftOut_, (std::vector<std::string>{
                          "Temp.Dat: title names a file of this program",
                          "config.xml: title names a file of this program",
                          longName + ": link too long",
                          "sub: not a regular file that can be read",
                      }));
  // Nothing but the feed and its state file is written.
  EXPECT_EQ(dir_.listing(), "feed.xml\nfeed.xml.state\nmaps\n");
}

// Versions of unstamped maps follow their content across runs; a stamp is
// taken as it stands; only the time changes when nothing else did.
TEST_F(FeedBuilderTest, AVersionIsRaisedOnlyWhenTheMapChanged) {
  // One map for each course a version can take: untouched, edited, stamped, and removed to return
  // later.
  dir_.write("maps/same.map", unstamped("same"));
  dir_.write("maps/changing.map", unstamped("one"));
  dir_.write("maps/stamped.map", stamped(3, "s"));
  dir_.write("maps/leaving.map", unstamped("first"));
  EXPECT_EQ(buildAndRead("2026-12-19 06:00:00"),
            "changing.map http://maps.example.org/maps/changing.map 1\n"
            "leaving.map http://maps.example.org/maps/leaving.map 1\n"
            "same.map http://maps.example.org/maps/same.map 1\n"
            "stamped.map http://maps.example.org/maps/stamped.map 3\n");
  const std::string first = dir_.read("feed.xml");
  // An hour later with the same maps. Putting the hour back to 06 must give the first feed byte
  // for byte, which shows that neither versions nor order moved.
  buildAndRead("2026-12-19 07:00:00");
  std::string second = dir_.read("feed.xml");
  // The position found is that of the hour, so replacing two characters there is enough. Were the
  // time absent, npos would make replace throw, hence the ASSERT.
  const size_t at = second.find("07:00:00");
  ASSERT_NE(at, std::string::npos);
  second.replace(at, 2, "06");
  EXPECT_EQ(second, first);

  dir_.write("maps/changing.map", unstamped("two"));
  dir_.write("maps/stamped.map", stamped(5, "s2"));
  std::filesystem::remove(dir_.file("maps/leaving.map"));
  EXPECT_EQ(buildAndRead(),
            "changing.map http://maps.example.org/maps/changing.map 2\n"
            "same.map http://maps.example.org/maps/same.map 1\n"
            "stamped.map http://maps.example.org/maps/stamped.map 5\n");
  // A map that comes back changed goes on from the version it had.
  dir_.write("maps/leaving.map", unstamped("second"));
  // Without its stamp the map is counted on from the last listed version, 5 to 6. Starting again
  // at 1 would make the changed map look older than the copy already handed out.
  dir_.write("maps/stamped.map", unstamped("stamp gone"));
  // changing.map stays at 2, since its content is the same as in the build before.
  EXPECT_EQ(buildAndRead(),
            "changing.map http://maps.example.org/maps/changing.map 2\n"
            "leaving.map http://maps.example.org/maps/leaving.map 2\n"
            "same.map http://maps.example.org/maps/same.map 1\n"
            "stamped.map http://maps.example.org/maps/stamped.map 6\n");
}

// The feed must still have its channel and its time, which buildAndRead checks before it looks for
// items.
TEST_F(FeedBuilderTest, AnEmptyFolderGivesAFeedWithoutItems) {
  EXPECT_EQ(buildAndRead(), "");
  EXPECT_TRUE(leftOut_.empty());
}

TEST_F(FeedBuilderTest, AFeedInsideTheFolderDoesNotListItself) {
  dir_.write("maps/a.map", unstamped("a"));
  FeedBuilder builder;
  // In the second run the feed and its state file already lie in the folder when it is read, so
  // that run is the one that could list them.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(builder.build(maps(), Base, maps() + "/feed.xml", Time)) << builder.getErrorText();
  }
  // The builder's own files are passed over without a word, unlike config.xml, which is told as
  // left out.
  EXPECT_TRUE(builder.getLeftOut().empty());
  FeedItems items;
  FeedReader reader;
  ASSERT_TRUE(reader.read((maps() + "/feed.xml").c_str(), &items));
  ASSERT_EQ(items.getItemCount(), 1u);
  EXPECT_STREQ(items.getItem(0).title, "a.map");
  EXPECT_EQ(dir_.listing("maps"), "a.map\nfeed.xml\nfeed.xml.state\n");
}

// Where a backslash is a letter of a name, a feed named with one is still a
// file of the maps folder, and so are its state and temporary files.
TEST_F(FeedBuilderTest, AFeedWhoseNameHoldsABackslashDoesNotListItself) {
#ifdef _WIN32
  GTEST_SKIP() << "a backslash separates folders on Windows";
#endif
  dir_.write("maps/a.map", unstamped("a"));
  // The literal holds a single backslash, so the file in the maps folder is named x\feed.xml.
  const std::string feed = maps() + "/x\\feed.xml";
  FeedBuilder builder;
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(builder.build(maps(), Base, feed, Time)) << builder.getErrorText();
  }
  EXPECT_TRUE(builder.getLeftOut().empty());
  FeedItems items;
  FeedReader reader;
  ASSERT_TRUE(reader.read(feed.c_str(), &items));
  ASSERT_EQ(items.getItemCount(), 1u);
  EXPECT_STREQ(items.getItem(0).title, "a.map");
}

TEST_F(FeedBuilderTest, ADamagedStateFileStopsTheBuildAndKeepsTheFeed) {
  dir_.write("maps/a.map", unstamped("a"));
  // Any rewriting of the feed would replace this text, so finding it again shows that the failed
  // build left the file alone.
  dir_.write("feed.xml", "old feed");
  // An empty file, a foreign first line, a line with "abc" as its middle field, and a line cut off
  // after the version. A state file that does not exist is no error, as the other tests begin
  // without one; an empty one is.
  for (const char* state : {"", "other form\n", "korvel-tessaly-feed versions 1\n1 abc a.map\n",
                            "korvel-tessaly-feed versions 1\n1 "}) {
    dir_.write("feed.xml.state", state);
    FeedBuilder builder;
    EXPECT_FALSE(builder.build(maps(), Base, feedPath(), Time)) << state;
    EXPECT_EQ(builder.getErrorText(), "cannot read the versions in " + feedPath() + ".state");
    EXPECT_EQ(dir_.read("feed.xml"), "old feed") << state;
  }
  FeedBuilder builder;
  EXPECT_FALSE(builder.build(dir_.file("missing"), Base, feedPath(), Time));
  EXPECT_EQ(builder.getErrorText(), "cannot read the folder " + dir_.file("missing"));
}

TEST(FeedBuilderTextTest, LinksAndTimes) {
  // A slash is put between base and name only where the base does not end with one.
  EXPECT_EQ(FeedBuilder::linkOf("http://h/m/", "a b"), "http://h/m/a%20b");
  // These characters may stand in a path segment as they are, so they stay unescaped.
  EXPECT_EQ(FeedBuilder::linkOf("http://h/m", "x-._~!$&'()*+,;=:@y"),
            "http://h/m/x-._~!$&'()*+,;=:@y");
  // The name is a backslash, a quote, both angle brackets and the byte 0x7F; each becomes a
  // percent sign and two upper-case hex digits.
  EXPECT_EQ(FeedBuilder::linkOf("http://h", "\\\"<>\x7f"), "http://h/%5C%22%3C%3E%7F");
  struct TimeCase {
    int64_t seconds;
    const char* text;
  };
  // Covers the epoch, the second before it, a leap day in a century year, the last second of a day
  // and the start of 2100.
  const TimeCase times[] = {
      {0, "1970-01-01 00:00:00"},          {-1, "1969-12-31 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},  {1797638399, "2026-12-18 23:59:59"},
      {4102444800, "2100-01-01 00:00:00"},
  };
  for (const TimeCase& time : times) {
    // timeTextOf takes nanoseconds. The largest case, 4102444800 seconds, gives about 4.1e18 and
    // still fits a signed 64-bit integer.
    EXPECT_EQ(FeedBuilder::timeTextOf(time.seconds * 1000000000), time.text) << time.seconds;
  }
  // Parts of a second are rounded down, also before 1970: -1 nanosecond belongs to 23:59:59 of the
  // day before, where a plain integer division would cut it to 0 and give 1970-01-01.
  EXPECT_EQ(FeedBuilder::timeTextOf(999999999), "1970-01-01 00:00:00");
  EXPECT_EQ(FeedBuilder::timeTextOf(-1), "1969-12-31 23:59:59");
}

}  // namespace
