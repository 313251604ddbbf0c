// The real binary against a local feed server, with frequency 0: console
// output byte for byte, and the maps and stamps on disk afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files/TempDir.h"
#include "support/process/ProcessRunner.h"
#include "support/servers/MapFeedServer.h"

namespace {

// The stamp is a whole version element or an empty string, which gives a map with a meta element
// but no version.
std::string mapFile(const std::string& body, const std::string& stamp) {
  return "<map><meta><author>a</author>" + stamp + "</meta><layout>" + body + "</layout></map>";
}

std::string stampOf(const std::string& content) {
  size_t open = content.find("<version>");
  if (open == std::string::npos) return "none";
  size_t close = content.find("</version>", open);
  // 9 is the length of the opening tag. For "<version>4</version>" open is 0 and close is 10, so
  // one character is taken from position 9: "4".
  return content.substr(open + 9, close - open - 9);
}

std::string item(const std::string& title, const std::string& link, const std::string& version) {
  return "<item><title>" + title + "</title><link>" + link + "</link><version>" + version +
         "</version></item>";
}

TEST(EndToEndTest, MixedFeedSingleCheck) {
  MapFeedServer server;
  const std::string base = server.url("");
  // None of the served maps carries a version, so a version found in a fetched map later was
  // written by the program.
  server.setFile("/maps/new.map", mapFile("new", ""));
  server.setFile("/maps/old.map", mapFile("old v4", ""));
  server.setFile("/maps/nostamp.map", mapFile("restamped", ""));
  server.setFile("/maps/escape.map", mapFile("escape", ""));
  // Neither current.map nor gone.map is served: a needless download of the first would fail
  // visibly, and the second gives the 404. The links of Ignored.MAP and ../escape.map do work, so
  // only their titles can keep them from being fetched.
  server.setFile("/feed.xml", "<rss><channel><time>2026-12-18 10:00:00</time>" +
                                  item("new.map", base + "/maps/new.map", "2") +
                                  item("old.map", base + "/maps/old.map", "4") +
                                  item("nostamp.map", base + "/maps/nostamp.map", "7") +
                                  item("current.map", base + "/maps/current.map", "5") +
                                  item("Ignored.MAP", base + "/maps/new.map", "9") +
                                  item("../escape.map", base + "/maps/escape.map", "1") +
                                  item("gone.map", base + "/maps/gone.map", "3") +
                                  "</channel></rss>");

  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  // The three local states to tell apart: an older version (1 against 4 in the feed), no version
  // at all, and the same version (5 and 5).
  dir.write("maps/old.map", mapFile("old v1", "<version>1</version>"));
  dir.write("maps/nostamp.map", "<map><layout>no meta at all</layout></map>");
  dir.write("maps/current.map", mapFile("current", "<version>5</version>"));
  dir.write("config.xml", "<config><url>" + base +
                              "/feed.xml?id=7</url><savepath>maps</savepath>"
                              "<frequency>0</frequency><ignore><map>ignored.map</map></ignore>"
                              "</config>");

  ProcessResult result = runProcess(dir.path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errorOutput, "");
  // The maps appear in feed order. current.map and Ignored.MAP leave no line; the ignore entry is
  // written in lower case, so case does not count in the match.
  EXPECT_EQ(result.output,
            "Korvel Tessaly 1.1\n######\nFeed: " + base +
                "/feed.xml?id=7\nMap save path: maps\nUpdating once then exiting\n######\n\n"
                "Checking RSS feed... \n"
                "Downloading new.map... Done\n"
                "Updating old.map from version 1 to version 4... Done\n"
                "Version info not found in nostamp.map, downloading again... Done\n"
                "Not downloading ../escape.map: title names no file in the save folder\n"
                "Downloading gone.map... Failed\nError downloading gone.map: 404 - Not Found\n"
                "\n");

  // The feed address already has a query, so the time is joined with & and its space is sent as
  // %20. The folder holds no autoupdate.xml before this run, and the time sent is all zeros.
  EXPECT_EQ(server.takeRequests().front(), "/feed.xml?id=7&time=00-00-00%2000:00:00");
  // The failed gone.map leaves neither an empty file nor a partial one.
  EXPECT_EQ(dir.listing("maps"), "current.map\nnew.map\nnostamp.map\nold.map\n");
  EXPECT_EQ(stampOf(dir.read("maps/new.map")), "2");
  EXPECT_EQ(stampOf(dir.read("maps/old.map")), "4");
  // The stamp alone would not prove a download, as the old body could have been stamped again; the
  // new body has to be there too.
  EXPECT_NE(dir.read("maps/old.map").find("old v4"), std::string::npos);
  EXPECT_EQ(stampOf(dir.read("maps/nostamp.map")), "7");
  // A map that is current is not even laid out anew: it stays byte for byte as written above.
  EXPECT_EQ(dir.read("maps/current.map"), mapFile("current", "<version>5</version>"));
  // From the maps folder, ../escape.map would land here.
  EXPECT_FALSE(dir.exists("escape.map"));
  // The fetched feed stays on disk with its own time.
  EXPECT_NE(dir.read("autoupdate.xml").find("<time>2026-12-18 10:00:00</time>"), std::string::npos);

  // The second run finds the fetched maps current and only retries the lost
  // one; the item it cannot fetch is told again with the new feed.
  ProcessResult again = runProcess(dir.path());
  // Cuts off the banner, which the first run has already checked. The three maps fetched before
  // now match the feed and print nothing.
  EXPECT_EQ(again.output.substr(again.output.find("Checking")),
            "Checking RSS feed... \n"
            "Not downloading ../escape.map: title names no file in the save folder\n"
            "Downloading gone.map... Failed\nError downloading gone.map: 404 - Not Found\n"
            "\n");
}

}  // namespace
