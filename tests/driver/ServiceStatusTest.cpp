// What a service manager and a monitoring system are told after a check.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/StatusFile.h"
#include "driver/StatusLine.h"
#include "support/files/TempDir.h"
#include "updater/CheckReport.h"

namespace {

// 2026-12-19 06:00:00 UTC
constexpr int64_t Start = 1797660000;

// Builds a report from counts and an optional reason. The reason alone sets the failed flag: a
// non-null reason marks the check as failed even with zero failed maps, as in the "Unable to
// resolve" case, and a failed count without a reason leaves the flag false.
CheckReport reportOf(unsigned updated, unsigned failed, unsigned deferred, const char* reason) {
  CheckReport report;
  report.number = 1;
  report.mapsUpdated = updated;
  report.mapsFailed = failed;
  report.mapsDeferred = deferred;
  report.failed = reason != nullptr;
  report.firstFailure = reason != nullptr ? reason : "";
  return report;
}

TEST(ServiceStatusTest, TheStatusLineSaysWhenWhatAndWhy) {
  struct Case {
    CheckReport report;
    // Time of the next check in seconds since 1970; with -1 the expected line has no "next check"
    // part.
    int64_t next;
    std::string expected;
  };
  const std::string at = "Last check 2026-12-19 06:00:00 UTC: ";
  const Case cases[] = {
      {reportOf(0, 0, 0, nullptr), Start + 61,
       at + "0 maps updated; next check 2026-12-19 06:01:01 UTC"},
      {reportOf(1, 0, 0, nullptr), -1, at + "1 map updated"},
      {reportOf(2, 1, 3, "b.map: 404 - Not Found"), Start + 3600,
       at + "2 maps updated, 1 failed, 3 deferred; failed: b.map: 404 - Not Found; next check "
            "2026-12-19 07:00:00 UTC"},
      {reportOf(0, 0, 0, "Unable to resolve"), -1,
       at + "0 maps updated; failed: Unable to resolve"},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(StatusLine::format(testCase.report, Start, testCase.next), testCase.expected);
  }
  // Zero is formatted as a real time, the epoch, and not taken as unset.
  EXPECT_EQ(StatusLine::formatTime(0), "1970-01-01 00:00:00 UTC");
}

TEST(ServiceStatusTest, TheStatusFileIsPrometheusTextWithTheConfigurationAsLabel) {
  CheckReport report = reportOf(2, 1, 3, "x");
  report.bytesFetched = 123456789012ull;
  // The path holds a quote and a backslash, which would break a label value if copied as they are:
  // k"t\a must come out as k\"t\\a.
  const std::string text = StatusFile::format(report, Start, "/etc/k\"t\\a/config.xml");
  const std::string label = "{config=\"/etc/k\\\"t\\\\a/config.xml\"}";
  for (const std::string& sample : {
           "korvel_tessaly_last_check_timestamp_seconds" + label + " 1797660000\n",
           "korvel_tessaly_last_check_success" + label + " 0\n",
           "korvel_tessaly_last_check_maps_updated" + label + " 2\n",
           "korvel_tessaly_last_check_maps_failed" + label + " 1\n",
           "korvel_tessaly_last_check_maps_deferred" + label + " 3\n",
           "korvel_tessaly_last_check_bytes_fetched" + label + " 123456789012\n",
       }) {
    EXPECT_NE(text.find(sample), std::string::npos) << sample << text;
  }
  EXPECT_NE(text.find("# TYPE korvel_tessaly_last_check_success gauge\n"), std::string::npos);
  // Six metrics, each with HELP, TYPE and one sample.
  size_t lines = 0;
  // Only line ends are counted, so the last sample must end in a newline too for 6 x 3 = 18 to
  // hold.
  for (char c : text) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 18u);
  EXPECT_NE(StatusFile::format(reportOf(0, 0, 0, nullptr), Start, "c")
                .find("korvel_tessaly_last_check_success{config=\"c\"} 1\n"),
            std::string::npos);
}

TEST(ServiceStatusTest, TheStatusFileIsReplacedWholeAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir.file("korvel.prom");
  // Old content is there first, so a write that appended to it would fail the exact comparison
  // below.
  dir.write("korvel.prom", "old");
  const CheckReport report = reportOf(1, 0, 0, nullptr);
  ASSERT_TRUE(StatusFile::write(path, report, Start, "config.xml"));
  EXPECT_EQ(dir.read("korvel.prom"), StatusFile::format(report, Start, "config.xml"));
  // The listing names the whole folder, so a leftover temporary file would show up here.
  EXPECT_EQ(dir.listing(), "korvel.prom\n");

  // A folder that is not there takes no file, and nothing is left.
  EXPECT_FALSE(StatusFile::write(dir.file("none/korvel.prom"), report, Start, "config.xml"));
  // The unchanged listing also shows that the failed write did not create the folder "none".
  EXPECT_EQ(dir.listing(), "korvel.prom\n");
}

}  // namespace
