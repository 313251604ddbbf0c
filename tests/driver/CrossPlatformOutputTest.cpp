// The Linux and the Windows binary on the same feed: the same console lines
// (the Windows console ends them with CR LF) and the same files, byte for
// byte. Runs where the build knows the other platform's binary.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files/TempDir.h"
#include "support/process/ProcessRunner.h"
#include "support/servers/MapFeedServer.h"

namespace {

// The values go in unescaped, so they must not contain & or <.
std::string item(const std::string& title, const std::string& link, const std::string& version) {
  return "<item><title>" + title + "</title><link>" + link + "</link><version>" + version +
         "</version></item>";
}

// Every LF preceded by a CR, and the CRs dropped; "(bare LF)" when one LF has
// no CR before it.
std::string fromCrLf(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped. A lone CR stays in the result and shows up as a
    // difference.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // Looks back in the input, not in the result, where the CR is already gone: "a\r\nb" gives
    // "a\nb", but "a\nb" gives "(bare LF)".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "(bare LF)";
    result += text[i];
  }
  return result;
}

// A save folder and a working folder as an operator left them.
void prepare(const TempDir& dir, const std::string& base) {
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/old.map", "<map><meta><version>1</version></meta><a>old</a></map>");
  dir.write("maps/bare.map", "<map><a>no meta</a></map>");
  // The save path is relative, so the two runs can print the same path although their folders
  // differ.
  dir.write("config.xml",
            "<config><url>" + base +
                "/feed.xml?id=7</url><savepath>maps</savepath>"
                "<frequency>0</frequency><downloadsperupdatemax>5</downloadsperupdatemax>"
                "<ignore><map>skip.map</map></ignore></config>");
}

TEST(CrossPlatformOutputTest, LinuxAndWindowsBinariesPrintAndWriteTheSame) {
  const std::string other = KORVEL_OTHER_BINARY;
  if (other.empty()) {
    GTEST_SKIP() << "no binary of the other platform configured (KORVEL_OTHER_BINARY); "
                    "scripts/test.sh sets it on Linux once the Windows build exists";
  }
#ifndef _WIN32
  // Wine's own diagnostics would go to standard error, which is compared.
  setenv("WINEDEBUG", "-all", 0);
#endif
  MapFeedServer server;
  const std::string base = server.url("");
  // The accented letter comes as the two UTF-8 bytes c3 a9, without an XML declaration.
  server.setFile("/maps/new.map", "<map><meta><author>\xc3\xa9</author></meta><b/></map>");
  server.setFile("/maps/old.map", "<map><meta><version>1</version></meta><a>new</a></map>");
  // The same letter as the single byte e9, which is valid only under the declared ISO-8859-1. Both
  // platforms have to write it out alike.
  server.setFile("/maps/bare.map",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                 "<map><meta/><t>caf\xe9</t></map>");
  // A backslash and a drive prefix mean something in a Windows path but are ordinary characters in
  // a Linux file name, so these titles would show a platform's own path rules. With a limit of 5,
  // new.map, old.map, bare.map, sub/in.map and the failing gone.map use up the downloads, which
  // leaves late.map as the one map skipped.
  server.setFile("/feed.xml", "<rss><channel><time>2026-12-18 10:00:00</time>" +
                                  item("new.map", base + "/maps/new.map", "2") +
                                  item("old.map", base + "/maps/old.map", "4") +
                                  item("bare.map", base + "/maps/bare.map", "7") +
                                  item("skip.map", base + "/maps/new.map", "9") +
                                  item("..\\up.map", base + "/maps/new.map", "1") +
                                  item("C:x.map", base + "/maps/new.map", "1") +
                                  item("sub/in.map", base + "/maps/new.map", "1") +
                                  item("gone.map", base + "/maps/gone.map", "3") +
                                  item("late.map", base + "/maps/new.map", "3") +
                                  "</channel></rss>");

  // Each binary gets its own folder with the same start, so the second run cannot find maps the
  // first one fetched.
  TempDir linux;
  TempDir windows;
  prepare(linux, base);
  prepare(windows, base);
  // Made beforehand so that the title sub/in.map has a folder to go into.
  std::filesystem::create_directory(linux.file("maps/sub"));
  std::filesystem::create_directory(windows.file("maps/sub"));

  ProcessResult linuxRun = runProcess(linux.path());
  ProcessResult windowsRun = runProcess(windows.path(), "", 120000, other, KORVEL_OTHER_LAUNCHER);
  ASSERT_EQ(linuxRun.exitCode, 0) << linuxRun.errorOutput;
  ASSERT_EQ(windowsRun.exitCode, 0) << windowsRun.errorOutput;
  // Equal output alone would also pass if both runs stopped early. These lines show that the
  // failed download and the limit were reached; the comparison below extends that to Windows.
  for (const char* line : {"Downloading gone.map... Failed\n", "Skipped downloading of 1 maps\n"}) {
    EXPECT_NE(linuxRun.output.find(line), std::string::npos) << line << linuxRun.output;
  }
  EXPECT_EQ(fromCrLf(windowsRun.output), linuxRun.output);
  // Compared without fromCrLf, so a line ending that differs on standard error would fail.
  EXPECT_EQ(windowsRun.errorOutput, linuxRun.errorOutput);

  // The listings come first: they catch a file that only one platform made, which the fixed list
  // of names below would miss.
  EXPECT_EQ(windows.listing(), linux.listing());
  EXPECT_EQ(windows.listing("maps"), linux.listing("maps"));
  EXPECT_EQ(windows.listing("maps/sub"), linux.listing("maps/sub"));
  for (const char* file : {"autoupdate.xml", "config.xml", "maps/new.map", "maps/old.map",
                           "maps/bare.map", "maps/sub/in.map"}) {
    EXPECT_EQ(windows.read(file), linux.read(file)) << file;
  }
  // The served new.map has no version, so this one was put in from the feed. Without this check
  // two unstamped copies would pass as equal.
  EXPECT_NE(linux.read("maps/new.map").find("<version>2</version>"), std::string::npos);
}

}  // namespace
