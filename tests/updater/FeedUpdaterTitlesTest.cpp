// Items passed over for their title or path, and the program's own files.

#include "updater/FeedUpdaterTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/files/Symlinks.h"

namespace {

TEST_F(FeedUpdaterTest, PassesOverTitlesThatDoNotNameAFileInTheSaveFolder) {
  const std::string longName(255, 'n');
  const std::string longLink = server_.url("/maps/" + std::string(240, 'l'));
  const char* const NotAFile = "title names no file in the save folder";
  struct Case {
    std::string title;
    std::string line;  // what the check says of the item
  };
  const Case cases[] = {
      {"", "Not downloading an item without a title\n"},
      {".", NotAFile},
      {"..", NotAFile},
      {"../evil.xml", NotAFile},
      {"sub/../../evil.xml", NotAFile},
      {"sub/..", NotAFile},
      {"..\\evil.xml", NotAFile},
      {"sub\\..\\..\\evil.xml", NotAFile},
      {"/tmp/evil.xml", NotAFile},
      {"\\evil.xml", NotAFile},
      {"C:evil.xml", NotAFile},
      {"c:\\evil.xml", NotAFile},
      {"sub/", NotAFile},
      {"sub//evil.xml", NotAFile},
      {"sub/./evil.xml", NotAFile},
      {"...", NotAFile},
      {".. /evil.xml", NotAFile},
      {longName, "title too long"},
  };
  std::filesystem::create_directory(work_.file("maps/sub"));
  auto updater = makeUpdater(60, 10, 0);
  for (const Case& testCase : cases) {
    const std::string& title = testCase.title;
    const std::string line = testCase.line.back() == '\n'
                                 ? testCase.line
                                 : "Not downloading " + title + ": " + testCase.line + "\n";
    server_.setFile(FeedPath, "<rss><channel>" + itemXml({title, "1"}) + "</channel></rss>");
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \n" + line) << title;
    EXPECT_EQ(server_.takeRequests().size(), 1u) << title;
  }
  // A link that would be cut short names another file: passed over as well.
  server_.setFile(FeedPath, "<rss><channel><item><title>x.xml</title><link>" + longLink +
                                "</link><version>1</version></item></channel></rss>");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nNot downloading x.xml: link too long\n");
  EXPECT_EQ(server_.takeRequests().size(), 1u);
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil.xml"));

  // Dots inside a name, a hidden file, a sub-folder and the longest title are
  // fine. The longest one is spread over folders: each name keeps room for the
  // suffix of a temporary file beside it.
  const std::string folders = std::string(100, 'a') + "/" + std::string(100, 'b');
  std::filesystem::create_directories(work_.file("maps/" + folders));
  const std::string longestName = folders + "/" + std::string(52, 'n');
  for (const char* title : {"a..b.xml", ".hidden.xml", "sub/inner.xml", "longest"}) {
    server_.setFile(std::string("/maps/") + title, mapBody(title));
  }
  server_.setFile(FeedPath, "<rss><channel>" + itemXml({"a..b.xml", "1"}) +
                                itemXml({".hidden.xml", "1"}) + itemXml({"sub/inner.xml", "1"}) +
                                "<item><title>" + longestName + "</title><link>" +
                                server_.url("/maps/longest") +
                                "</link><version>1</version></item></channel></rss>");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading a..b.xml... Done\n"
            "Downloading .hidden.xml... Done\n"
            "Downloading sub/inner.xml... Done\n"
            "Downloading " +
                longestName + "... Done\n");
  EXPECT_EQ(stampOf("sub/inner.xml"), 1);
  EXPECT_EQ(stampOf(longestName), 1);
}

TEST_F(FeedUpdaterTest, PassesOverAMapWhosePathWouldNotFit) {
  // save path + "/" + title: 511 characters fit, 512 do not.
  std::string savePath = work_.file("maps/" + std::string(200, 's'));
  savePath += "/" + std::string(299 - savePath.size(), 't');
  std::filesystem::create_directories(savePath);
  const std::string fits(511 - savePath.size() - 1, 'f');
  const std::string tooLong(fits.size() + 1, 'g');
  publishFeed(nullptr, {{tooLong, "1"}, {fits, "1"}});
  auto updater =
      makeUpdater(60, 10, 0, {}, server_.url(std::string(FeedPath) + "?key=k1"), savePath);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Not downloading " +
                tooLong + ": path too long\nDownloading " + fits + "... Done\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/" + fits}));
}

// A title that names the program's own configuration, cached feed or probe
// file is passed over and reported like an unsafe one, however the path
// reaches it; the other maps of the feed are fetched as usual.
TEST_F(FeedUpdaterTest, NoTitleOverwritesTheProgramsOwnFiles) {
  const std::string config = "<config><url>http://feed.example/</url></config>";
  const bool links = canMakeSymlinks();
  struct OwnCase {
    std::string savePath;  // "" : the absolute working folder
    std::string title;
    const char* file;  // the own file, relative to the working folder
    bool link;
  };
  const OwnCase cases[] = {
      {".", "config.xml", "config.xml", false},
      {"", "config.xml", "config.xml", false},
      {".", "CONFIG.XML", "config.xml", false},
      {".", "autoupdate.xml", "autoupdate.xml", false},
      {"maps", "temp.dat", "maps/temp.dat", false},
      {"maps", "Temp.Dat", "maps/temp.dat", false},
      // The probe's names beside temp.dat, which start-up takes when one stands there.
      {"maps", "temp.dat.1", "maps/temp.dat.1", false},
      {"maps", "TEMP.DAT.99", "maps/temp.dat.99", false},
      {"maps", "cfg.xml", "config.xml", true},        // maps/cfg.xml -> ../config.xml
      {"maps", "up/config.xml", "config.xml", true},  // maps/up -> ..
      {"maps", "up/AutoUpdate.xml", "autoupdate.xml", true},
  };
  for (const OwnCase& testCase : cases) {
    if (testCase.link && !links) continue;
    const std::string label = testCase.savePath + " + " + testCase.title;
    std::filesystem::remove_all(work_.file("maps"));
    std::filesystem::create_directory(work_.file("maps"));
    if (links) {
      std::filesystem::create_symlink("../config.xml", work_.file("maps/cfg.xml"));
      std::filesystem::create_symlink("..", work_.file("maps/up"));
    }
    writeFile(work_.file("config.xml"), config);
    std::filesystem::remove(work_.file("autoupdate.xml"));
    publishFeed(FeedTime, {{testCase.title, "1"}, {"a.map", "1"}});
    const std::string savePath = testCase.savePath.empty() ? work_.path() : testCase.savePath;
    auto updater =
        makeUpdater(60, 10, 0, {}, server_.url(std::string(FeedPath) + "?key=k1"), savePath);
    server_.takeRequests();
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nNot downloading " + testCase.title +
                                            ": title names a file of this program\n"
                                            "Downloading a.map... Done\n")
        << label;
    EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}))
        << label;
    EXPECT_EQ(readFile(work_.file("config.xml")), config) << label;
    EXPECT_NE(readFile(work_.file("autoupdate.xml")).find("<rss"), std::string::npos) << label;
    EXPECT_FALSE(work_.exists("maps/temp.dat")) << label;
    EXPECT_FALSE(work_.exists("maps/temp.dat.1")) << label;
    EXPECT_FALSE(work_.exists("maps/TEMP.DAT.99")) << label;
    EXPECT_FALSE(work_.exists("temp.dat")) << label;
    std::filesystem::remove(work_.file(savePath == "maps" ? "maps/a.map" : "a.map"));
  }
}

// The configuration read from another folder (--config-dir) and the status
// file are the program's files too, wherever they lie: a title that reaches
// them through the save folder is passed over, whatever its letter case.
TEST_F(FeedUpdaterTest, NoTitleOverwritesTheConfigurationOrStatusFileElsewhere) {
  const std::string config = "<config><url>http://feed.example/</url></config>";
  struct OwnCase {
    const char* title;
    const char* own;  // the own file, relative to the save folder "maps"
  };
  const OwnCase cases[] = {
      {"config.xml", "config.xml"},
      {"Config.XML", "config.xml"},
      {"status.prom", "status.prom"},
      {"sub/config.xml", "sub/config.xml"},
  };
  for (const OwnCase& testCase : cases) {
    std::filesystem::remove_all(work_.file("maps"));
    std::filesystem::create_directories(work_.file("maps/sub"));
    const std::string own = work_.file(std::string("maps/") + testCase.own);
    writeFile(own, config);
    std::filesystem::remove(work_.file("autoupdate.xml"));
    publishFeed(FeedTime, {{testCase.title, "1"}, {"a.map", "1"}});
    auto updater = makeUpdater(60, 10, 0);
    updater->setOwnFiles({own, ""});
    EXPECT_EQ(nextCheck(updater.get()), std::string("Checking RSS feed... \nNot downloading ") +
                                            testCase.title +
                                            ": title names a file of this program\n"
                                            "Downloading a.map... Done\n")
        << testCase.title;
    EXPECT_EQ(readFile(own), config) << testCase.title;
  }
}

// A name of up to 254 bytes fits a file name, but not with the temporary
// name's 12 bytes added: the temporary name is cut short, and such a map is
// installed and then found up to date like any other.
TEST_F(FeedUpdaterTest, TitlesAsLongAsAFileNameMayBeAreInstalled) {
  const std::string e = "\xC3\xA9";  // two bytes
  const std::vector<std::string> titles = {
      std::string(240, 'a') + ".map",                    // 244
      std::string(246, 'b') + ".map",                    // 250
      std::string(250, 'c') + ".map",                    // 254
      std::string(241, 'd') + e + e + e + ".map" + "x",  // 254, é across the cut
  };
  // Short links: a link of more than 254 bytes would pass the item over.
  std::string feed = "<rss><channel><time>t</time>";
  std::string expected = "Checking RSS feed... \n";
  for (size_t i = 0; i < titles.size(); ++i) {
    ASSERT_LE(titles[i].size(), 254u);
    const std::string path = "/m/" + std::to_string(i);
    server_.setFile(path, mapBody(titles[i]));
    feed += "<item><title>" + titles[i] + "</title><link>" + server_.url(path) +
            "</link><version>3</version></item>";
    expected += "Downloading " + titles[i] + "... Done\n";
  }
  server_.setFile(FeedPath, feed + "</channel></rss>");
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), expected);
  std::string listing;
  for (const std::string& title : titles) {
    EXPECT_EQ(stampOf(title), 3) << title.size() << " bytes";
  }
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  std::vector<std::string> sorted = titles;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& title : sorted) listing += title + "\n";
  EXPECT_EQ(work_.listing("maps"), listing);
}

TEST_F(FeedUpdaterTest, TitlesWithControlCharactersArePassedOverAndShownEscaped) {
  struct Case {
    const char* declaration;
    std::string title;  // as written in the feed
    std::string shown;  // as the console shows it
  };
  const Case cases[] = {
      {"", "a&#10;Checking RSS feed... All maps up to date!",
       "a\\x0AChecking RSS feed... All maps up to date!"},
      {"", "a&#13;b.map", "a\\x0Db.map"},
      {"", "a&#9;b.map", "a\\x09b.map"},
      {"", "a&#127;b.map", "a\\x7Fb.map"},
      {"", "a&#x85;b.map", "a\\u0085b.map"},
      {"", "a&#x9B;2J.map", "a\\u009B2J.map"},
      {"<?xml version=\"1.1\"?>", "&#x1B;[2J.map", "\\x1B[2J.map"},
      {"<?xml version=\"1.1\"?>", "b&#x1;.map", "b\\x01.map"},
  };
  auto updater = makeUpdater(60, 10, 0);
  for (const Case& testCase : cases) {
    server_.setFile(FeedPath, std::string(testCase.declaration) + "<rss><channel>" +
                                  itemXml({testCase.title, "1"}) + "</channel></rss>");
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nNot downloading " + testCase.shown +
                                            ": title holds a control character\n")
        << testCase.title;
    EXPECT_EQ(server_.takeRequests().size(), 1u) << testCase.title;
    EXPECT_EQ(work_.listing("maps"), "") << testCase.title;
  }
}

TEST_F(FeedUpdaterTest, TitlesThatHideTheirDirectionArePassedOverAndShownEscaped) {
  // Each character as a reference in the feed and as the console shows it.
  const std::vector<std::pair<std::string, std::string>> characters = {
      {"&#x202A;", "\\u202A"}, {"&#x202B;", "\\u202B"}, {"&#x202C;", "\\u202C"},
      {"&#x202D;", "\\u202D"}, {"&#x202E;", "\\u202E"}, {"&#x2066;", "\\u2066"},
      {"&#x2067;", "\\u2067"}, {"&#x2068;", "\\u2068"}, {"&#x2069;", "\\u2069"},
      {"&#x2028;", "\\u2028"}, {"&#x2029;", "\\u2029"}, {"&#x200B;", "\\u200B"},
      {"&#x200C;", "\\u200C"}, {"&#x200D;", "\\u200D"}, {"&#x200E;", "\\u200E"},
      {"&#x200F;", "\\u200F"}, {"&#xFEFF;", "\\uFEFF"},
  };
  auto updater = makeUpdater(60, 10, 0);
  for (const auto& [reference, shown] : characters) {
    // "evil<RLO>pam.exe" reads as "evilexe.map" on a terminal that honours it.
    server_.setFile(FeedPath, "<rss><channel>" + itemXml({"evil" + reference + "pam.exe", "1"}) +
                                  "</channel></rss>");
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nNot downloading evil" + shown +
                                            "pam.exe: title holds a character that hides its "
                                            "direction\n")
        << reference;
    EXPECT_EQ(server_.takeRequests().size(), 1u) << reference;
    EXPECT_EQ(work_.listing("maps"), "") << reference;
  }
  // Their neighbours are letters like any other: the map is fetched.
  server_.setFile(FeedPath, "<rss><channel>" + itemXml({"a&#x2010;&#x202F;&#xFEFE;.map", "1"}) +
                                "</channel></rss>");
  // U+2010, U+202F and U+FEFE in UTF-8.
  const std::string neighbours = "a\xE2\x80\x90\xE2\x80\xAF\xEF\xBB\xBE.map";
  server_.setFile("/maps/" + neighbours, mapBody("a"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading " + neighbours + "... Done\n");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(mapPath(neighbours))));
}

TEST_F(FeedUpdaterTest, PassedOverItemsAreToldOncePerFetchedFeedAndNeverCalledUpToDate) {
  const std::string longLink = server_.url("/maps/" + std::string(240, 'l'));
  const std::string badItems = itemXml({"../up.map", "1"}) + "<item><title>far.map</title><link>" +
                               longLink + "</link><version>1</version></item>";
  server_.setFile(FeedPath, "<rss><channel><time>" + std::string(FeedTime) + "</time>" +
                                itemXml({"a.map", "1"}) + badItems + itemXml({"b.map", "1"}) +
                                "</channel></rss>");
  server_.setFile("/maps/a.map", mapBody("a.map"));
  server_.setFile("/maps/b.map", mapBody("b.map"));
  const std::string told =
      "Not downloading ../up.map: title names no file in the save folder\n"
      "Not downloading far.map: link too long\n";
  auto updater = makeUpdater(60, 10, 1);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n" + told +
                                          "Skipped downloading of 1 maps\n");
  // b.map arrives by other means; the walk of the cached feed finds nothing
  // to fetch, but does not call the feed up to date, nor repeat the lines.
  writeFile(mapPath("b.map"), stampedMap("1"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Maps not downloaded for their title, link or path: 2\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}));
  // Each fetched feed tells them again.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \n" + told);
  EXPECT_EQ(server_.takeRequests(), Requests{feedRequest(FeedTimeOnWire)});
  // A link too long for a map that is there and up to date is no matter.
  writeFile(mapPath("far.map"), stampedMap("1"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Not downloading ../up.map: title names no file in the save folder\n");
}

}  // namespace
