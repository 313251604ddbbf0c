// Both ends of the feed with a real web server between them: the host's tool
// builds the feed of a folder that nginx serves, the program downloads every
// map, finds them up to date the next time, and fetches a map changed on the
// host once the feed is built again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files/TempDir.h"
#include "support/process/ProcessRunner.h"
#include "support/webservers/NginxServer.h"
#include "updater/MapStamp.h"

namespace {

std::string unstamped(const std::string& data) {
  return "<map><meta><description>" + data + "</description></meta></map>\n";
}

TEST(FeedToolEndToEndTest, BuiltFeedServedByNginxKeepsAServerUpToDate) {
  if (!NginxServer::isInstalled()) GTEST_SKIP() << NginxServer::Binary << " is not installed";
  TempDir dir;
  for (const char* folder : {"www/maps", "nginx", "work/maps"}) {
    std::filesystem::create_directories(dir.file(folder));
  }
  dir.write("www/maps/Dust Canyon.map",
            "<map><meta><version>3</version></meta><data>dust</data></map>\n");
  dir.write("www/maps/Fj\xc3\xb6rd.map", unstamped("fjord, first layout"));
  dir.write("www/maps/plain.map", unstamped("plain"));
  NginxServer nginx(dir.file("www"), dir.file("nginx"));
  ASSERT_TRUE(nginx.isRunning()) << nginx.diagnostics();

  const auto build = [&]() {
    const ProcessResult built = runBinaryWithArguments(
        dir.path(), KORVEL_FEED_BINARY,
        {"build", dir.file("www/maps"), nginx.url("/maps"), "-o", dir.file("www/feed.xml")});
    EXPECT_EQ(built.exitCode, 0) << built.errorOutput;
    EXPECT_EQ(built.errorOutput, "");
  };
  build();
  const ProcessResult checked =
      runBinaryWithArguments(dir.path(), KORVEL_FEED_BINARY,
                             {"check", nginx.url("/feed.xml"), "--maps", dir.file("www/maps")});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  EXPECT_EQ(checked.output, nginx.url("/feed.xml") + ": no problem found\n");

  dir.write("work/config.xml", "<config><url>" + nginx.url("/feed.xml?") +
                                   "</url><savepath>maps</savepath><frequency>0</frequency>"
                                   "</config>");
  const std::string work = dir.file("work");
  ProcessResult run = runProcess(work);
  EXPECT_EQ(run.exitCode, 0);
  const std::string firstRun =
      "Checking RSS feed... \n"
      "Downloading Dust Canyon.map... Done\n"
      "Downloading Fj\xc3\xb6rd.map... Done\n"
      "Downloading plain.map... Done\n";
  EXPECT_NE(run.output.find(firstRun), std::string::npos) << run.output;
  EXPECT_EQ(MapStamp::readMapVersion(dir.file("work/maps/Dust Canyon.map").c_str()), 3);
  EXPECT_EQ(MapStamp::readMapVersion(dir.file("work/maps/Fj\xc3\xb6rd.map").c_str()), 1);

  run = runProcess(work);
  EXPECT_NE(run.output.find("Checking RSS feed... All maps up to date!\n"), std::string::npos)
      << run.output;

  // Changed on the host: the next build raises its version, and the next
  // check brings it.
  dir.write("www/maps/Fj\xc3\xb6rd.map", unstamped("fjord, second layout"));
  build();
  run = runProcess(work);
  EXPECT_NE(run.output.find("Checking RSS feed... \n"
                            "Updating Fj\xc3\xb6rd.map from version 1 to version 2... Done\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(dir.read("work/maps/Fj\xc3\xb6rd.map").find("second layout"), std::string::npos);
  run = runProcess(work);
  EXPECT_NE(run.output.find("All maps up to date!"), std::string::npos) << run.output;
  EXPECT_NE(nginx.accessLog().find("\"GET /maps/Fj%C3%B6rd.map HTTP/1.0\" 200 "),
            std::string::npos);
}

}  // namespace
