/*
 * Runs the updater against a real nginx: a feed and its maps are written into a served folder, the
 * updater checks the feed twice, and the console text, the files on disk and the server's access
 * log are compared with what is expected. The first check downloads, updates and fails one map
 * each way; the second must find the feed unchanged and retry only the failed map.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/webservers/NginxServer.h"
#include "updater/FeedUpdater.h"

namespace {

std::string mapBody(const std::string& name) {
  return "<map><meta><version>1</version></meta><name>" + name + "</name></map>";
}

// A real web server: nginx serves a generated feed and its maps as static
// files; the updater fetches and stamps them.
TEST(NginxInteropTest, DownloadsAndStampsMapsFromNginx) {
  // Without nginx on the machine the test is skipped, not failed.
  if (!NginxServer::isInstalled()) GTEST_SKIP() << NginxServer::Binary << " is not installed";

  TempDir dir;
  // Three separate areas: www is what nginx serves, nginx is the server's own folder, and work
  // belongs to the updater.
  for (const char* folder : {"www/maps", "nginx", "work/maps"}) {
    std::filesystem::create_directories(dir.file(folder));
  }
  NginxServer nginx(dir.file("www"), dir.file("nginx"));
  ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog();

  struct Map {
    const char* title;
    const char* version;
  };
  // Dust.xml and Big Map.xml are new to the updater, while Old.xml already lies in its folder. The
  // space in one title shows how such a name travels in a request.
  const Map maps[] = {{"Dust.xml", "3"}, {"Big Map.xml", "2"}, {"Old.xml", "5"}};
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
      "<title>Maps</title><time>26-12-18 10:00:00</time>";
  for (const Map& map : maps) {
    feed += std::string("<item><title>") + map.title + "</title><link>" +
            nginx.url(std::string("/maps/") + map.title) + "</link><version>" + map.version +
            "</version></item>";
    // The served map says version 1 whatever the feed says. Reading 3, 2 and 5 afterwards
    // therefore proves that the stamp came from the feed.
    writeFile(dir.file("www/maps/") + map.title, mapBody(map.title));
  }
  // Gone.xml is listed in the feed but never written to www, so nginx answers 404.
  feed += "<item><title>Gone.xml</title><link>" + nginx.url("/maps/Gone.xml") +
          "</link><version>1</version></item></channel></rss>\n";
  writeFile(dir.file("www/feed.xml"), feed);
  writeFile(dir.file("work/maps/Old.xml"), mapBody("Old.xml"));

  // Must come before the check, since the saved feed is expected as autoupdate.xml inside work.
  WorkingDirectory workingDirectory(dir.file("work"));
  ManualClock clock;
  ConsoleCapture console;
  {
    FeedUpdater updater(0, 10, nginx.url("/feed.xml?server=eu1").c_str(),
                        dir.file("work/maps").c_str(), {}, 0);
    updater.setConsole(&console.console());
    updater.setClock(&clock);
    clock.setMilliseconds(1);
    updater.checkFeed();
    EXPECT_EQ(console.take(),
              "Checking RSS feed... \n"
              "Downloading Dust.xml... Done\n"
              "Downloading Big Map.xml... Done\n"
              "Updating Old.xml from version 1 to version 5... Done\n"
              "Downloading Gone.xml... Failed\n"
              "Error downloading Gone.xml: 404 - Not Found\n");
    for (const Map& map : maps) {
      EXPECT_EQ(FeedUpdater::readMapVersion(dir.file("work/maps/").append(map.title).c_str()),
                std::stoi(map.version))
          << map.title;
    }
    // The feed is saved exactly as it was served, with no change of layout.
    EXPECT_EQ(readFile(dir.file("work/autoupdate.xml")), feed);

    // The three stamped maps now match the feed and are not mentioned again. Gone.xml is still
    // missing, so it is tried once more although the feed itself has not changed.
    clock.setMilliseconds(2);
    updater.checkFeed();
    EXPECT_EQ(console.take(),
              "Checking RSS feed... \n"
              "Downloading Gone.xml... Failed\n"
              "Error downloading Gone.xml: 404 - Not Found\n");
  }

  // The first request carries an all-zero time, the second the time element of the saved feed,
  // with its space sent as %20. Each text is only searched for, so the order of the log lines is
  // not checked.
  const std::string log = nginx.accessLog();
  for (const char* request :
       {"\"GET /feed.xml?server=eu1&time=00-00-00%2000:00:00 HTTP/1.0\" 200 ",
        "\"GET /maps/Big%20Map.xml HTTP/1.0\" 200 ", "\"GET /maps/Gone.xml HTTP/1.0\" 404 ",
        // The feed did not change: asked with its ETag, nginx sends headers only.
        "\"GET /feed.xml?server=eu1&time=26-12-18%2010:00:00 HTTP/1.0\" 304 0 ",
        "\"KORVEL_SERVER_10\""}) {
    EXPECT_NE(log.find(request), std::string::npos) << request << "\n" << log;
  }
}

}  // namespace
