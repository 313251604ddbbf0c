// The real binary, run in a fresh folder with standard input closed.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ServiceNotifier.h"
#include "support/files/TempDir.h"
#include "support/process/ProcessRunner.h"
#include "support/servers/MapFeedServer.h"
#include "support/servers/ScriptedServer.h"

namespace {

// Runs the program as a child process, each time in a new temporary folder, and compares its
// output, exit code and leftover files with what a table row or a test expects. Texts in the
// tables hold "@" for the folder, because the folder exists only once a row runs; substitute()
// then fills it in on both sides, the configuration and the expected output. Feeds come from small
// servers inside the test, or from a dead address where a check has to fail. A run that would poll
// on is ended by the test: at the end of the banner, or by a signal chosen from the output so far.
const char* const PressAnyKey = "Press any key to continue...\n";
// Also the text at which a polling run is stopped. The blank line is what makes it match the
// banner's end: the first row of hashes is followed by a single line end and then "Feed: ", so it
// does not match.
const char* const BannerEnd = "######\n\n";
// Nothing listens on port 1 of the loopback: a check fails at once.
const char* const DeadFeed = "http://127.0.0.1:1/feed?x=1";

// `line` must bring its own line end, since the closing hashes follow it directly. It may hold
// several lines, as in the case that adds a maximum of maps per update.
std::string banner(const std::string& url, const std::string& savePath, const std::string& line) {
  return "Korvel Tessaly 1.1\n######\nFeed: " + url + "\nMap save path: " + savePath + "\n" + line +
         "######\n\n";
}

// Ends with a line end, so the result can go straight into banner() or have another line appended.
// every(60, 10) is what the program shows when the configuration sets neither number.
std::string every(int frequency, int full) {
  return "Updating every " + std::to_string(frequency) + " seconds with a full update every " +
         std::to_string(full) + " updates\n";
}

struct ProgramCase {
  const char* name;
  // config.xml's content; "-" for no file. "@" stands for the folder's path.
  std::string config;
  // What the binary prints; when it polls, this is a prefix that ends with
  // the banner and the run is stopped there.
  std::string expected;
  // True when the program would go on checking: the run must then have been stopped, and the
  // output is compared up to the banner. False when it ends by itself: then the whole output must
  // match and the exit code be 0.
  bool polls;
};

// The search begins again at the start after each replacement, so `path` must not contain '@'
// itself, or the loop would not end. Text without '@' comes back as it was.
std::string substitute(std::string text, const std::string& path) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
  return text;
}

// Rows with several mistakes pin the order of the checks: a blank url is told before a bad save
// folder, and that before a low frequency, with one message per run. A refused configuration still
// exits with 0 here, because --strict-exit is not given.
TEST(ProgramTest, ConfigurationMessagesBannerAndExitCode) {
  const std::string missingUrl =
      "Your config file, config.xml does not contain a 'url' tag. To create a valid feed url, "
      "visit " KORVEL_PROJECT_URL ".\n";
  const std::string blankUrl =
      "Your config file contains a blank url tag. Please enter a valid feed url.\n";
  // The limit is inclusive: 59 is refused and 60 runs. 0 is exempt, as it asks for a single check.
  const std::string tooLow =
      "The frequency value specified in the config file is too low. Please increase it to a "
      "minimum of 60 seconds.\n";
  // Called with "@" still in the path; the folder's real path is filled in when the row's expected
  // text goes through substitute().
  auto cannotWrite = [](const std::string& path) {
    return "Cannot write to the save directory specified (" + path +
           "). Please ensure it exists and that you have write access to it.\n";
  };
  // The second line end at the close is the one the program prints as it exits after a single
  // check.
  const std::string failedCheck =
      "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish connection "
      "with server\n\n";

  // What the rows show about reading numbers: 0x3C is hexadecimal and 074 octal, both 60, so that
  // frequency just passes the minimum; -5 and abc leave the defaults 60 and 10. Element names
  // match in any case, and the root's name does not matter. A file that is not well formed counts
  // as a whole: its url and its frequency 0 are both dropped, so the program polls with an empty
  // address.
  const ProgramCase cases[] = {
      {"no config.xml", "-", banner("", "", every(60, 10)), true},
      {"not well formed", "<config><url>http://h/f</url><frequency>0",
       banner("", "", every(60, 10)), true},
      {"no root element", "<?xml version=\"1.0\"?>", banner("", "", every(60, 10)), true},
      {"no url", "<config><frequency>0</frequency></config>", missingUrl + PressAnyKey, false},
      {"url deeper down only", "<config><x><url>http://h/f</url></x></config>",
       missingUrl + PressAnyKey, false},
      {"blank url", "<config><url></url><frequency>0</frequency></config>", blankUrl + PressAnyKey,
       false},
      {"blank url before bad folder and low frequency",
       "<config><url/><savepath>@/missing</savepath><frequency>5</frequency></config>",
       blankUrl + PressAnyKey, false},
      {"bad folder before low frequency",
       "<config><url>http://h/f</url><savepath>@/missing</savepath><frequency>5</frequency>"
       "</config>",
       cannotWrite("@/missing") + PressAnyKey, false},
      {"save path is a file",
       "<config><url>http://h/f</url><savepath>@/config.xml</savepath></config>",
       cannotWrite("@/config.xml") + PressAnyKey, false},
      {"frequency 59",
       "<config><url>http://h/f</url><savepath>@</savepath><frequency>59"
       "</frequency></config>",
       tooLow + PressAnyKey, false},
      {"frequency 60",
       "<config><url>http://h/f</url><savepath>@</savepath><frequency>60"
       "</frequency></config>",
       banner("http://h/f", "@", every(60, 10)), true},
      {"numbers in other notations",
       "<Config><URL>http://h/f</URL><SavePath>@</SavePath>"
       "<frequency>0x3C</frequency><fullcheckfrequency>074"
       "</fullcheckfrequency><downloadsperupdatemax>3"
       "</downloadsperupdatemax></Config>",
       banner("http://h/f", "@",
              every(60, 60) + "Downloading up to a maximum of 3 maps per update.\n"),
       true},
      {"unreadable numbers keep defaults",
       "<c><url>http://h/f</url><savepath>@</savepath><frequency>-5</frequency>"
       "<fullcheckfrequency>abc</fullcheckfrequency></c>",
       banner("http://h/f", "@", every(60, 10)), true},
      {"single check",
       std::string("<c><url>") + DeadFeed +
           "</url><savepath>@</savepath>"
           "<frequency>0</frequency></c>",
       banner(DeadFeed, "@", "Updating once then exiting\n") + failedCheck, false},
  };

  for (const ProgramCase& testCase : cases) {
    TempDir dir;
    // "-" leaves the folder without config.xml, which differs from an empty file.
    if (testCase.config != "-") dir.write("config.xml", substitute(testCase.config, dir.path()));
    ProcessResult result = runProcess(dir.path(), testCase.polls ? BannerEnd : "");
    std::string expected = substitute(testCase.expected, dir.path());
    // Output may already go on past the banner when the run is stopped, so just the start is
    // compared. If the output is shorter than expected, substr returns all of it and the
    // comparison fails with both texts shown.
    if (testCase.polls) {
      EXPECT_TRUE(result.stopped) << testCase.name;
      EXPECT_EQ(result.output.substr(0, expected.size()), expected) << testCase.name;
    } else {
      EXPECT_EQ(result.output, expected) << testCase.name;
      EXPECT_EQ(result.exitCode, 0) << testCase.name;
    }
    EXPECT_EQ(result.errorOutput, "") << testCase.name;
  }
}

// The dead feed keeps maps from arriving, so whatever else appeared in the folder would come from
// the program's test of whether it can write there. The save path is relative and is taken from
// the working folder.
TEST(ProgramTest, ProbeSparesAnExistingTempFileAndLeavesNoProbeBehind) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/temp.dat", "kept");
  dir.write("config.xml", std::string("<c><url>") + DeadFeed +
                              "</url><savepath>maps</savepath><frequency>0</frequency></c>");
  ProcessResult result = runProcess(dir.path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("maps/temp.dat"), "kept");
  EXPECT_EQ(dir.listing("maps"), "temp.dat\n");
}

TEST(ProgramTest, BundledExampleConfigShowsItsBanner) {
  std::string config = readFile(KORVEL_SOURCE_DIR "/examples/config.xml");
  // Pointed at the loopback, so the first check never leaves the machine.
  const std::string exampleUrl = "http://maps.example.org/feed.php?server=1";
  // Must hold before the replacement below: with npos as the position, replace would throw instead
  // of giving a readable failure.
  ASSERT_NE(config.find(exampleUrl), std::string::npos);
  config.replace(config.find(exampleUrl), exampleUrl.size(), DeadFeed);
  TempDir dir;
  // The example's save path is "maps"; without this folder the program would refuse the
  // configuration before printing a banner.
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("config.xml", config);
  ProcessResult result = runProcess(dir.path(), BannerEnd);
  // The 300 and "maps" come from the example file itself, so a change to its frequency or save
  // path has to be repeated here.
  std::string expected = banner(DeadFeed, "maps", every(300, 10));
  EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

// Exit codes covered: 0 for a normal end, 1 for a failed single check and 6 for a refused
// configuration, both under --strict-exit, and 2 for a command line that cannot be read.
TEST(ProgramTest, OptionsExitStatusAndCommandLineErrors) {
  MapFeedServer server;
  // A feed without items leaves nothing to download, so a good check ends with "All maps up to
  // date!".
  server.setFile("/feed", "<rss><channel><time>t</time></channel></rss>");
  // The elements are never closed: the download succeeds but the parsing fails, which tells this
  // failure apart from that of the dead feed.
  server.setFile("/broken", "<rss><channel>");
  const std::string liveFeed = server.url("/feed?x=1");
  const std::string brokenFeed = server.url("/broken?x=1");
  const std::string missingUrl =
      "Your config file, config.xml does not contain a 'url' tag. To create a valid feed url, "
      "visit " KORVEL_PROJECT_URL ".\n";
  // Frequency 0 lets the run end by itself, so its exit code can be compared.
  auto singleCheck = [](const std::string& url) {
    return "<c><url>" + url + "</url><savepath>@</savepath><frequency>0</frequency></c>";
  };
  const std::string once = "Updating once then exiting\n";
  const std::string tryHelp = "Try 'korvel-tessaly --help' for more information.\n";

  struct Case {
    std::vector<std::string> arguments;  // "@" stands for the folder's path
    std::string config;                  // config.xml in the working folder; "-": none
    std::string confConfig;              // config.xml in its subfolder "conf"; "-": none
    std::string output;                  // standard output, or its start when `prefixOnly`
    std::string errorOutput;
    // -1 marks a row that polls: the run is stopped at the end of the banner, and -1 is also the
    // exit code expected of a stopped run.
    int exitCode;
    bool prefixOnly;
  };
  const Case cases[] = {
      // Without options nothing changes: a failed check and a refused
      // configuration both end with 0.
      {{},
       singleCheck(DeadFeed),
       "-",
       banner(DeadFeed, "@", once) + "Checking RSS feed... Failed\n",
       "",
       0,
       true},
      {{}, "<c/>", "-", missingUrl + PressAnyKey, "", 0, false},
      // --strict-exit tells the caller.
      {{"--strict-exit"},
       singleCheck(liveFeed),
       "-",
       banner(liveFeed, "@", once) + "Checking RSS feed... All maps up to date!\n\n",
       "",
       0,
       false},
      {{"--strict-exit"},
       singleCheck(DeadFeed),
       "-",
       banner(DeadFeed, "@", once) + "Checking RSS feed... Failed\n",
       "",
       1,
       true},
      {{"--strict-exit"},
       singleCheck(brokenFeed),
       "-",
       banner(brokenFeed, "@", once) +
           "Checking RSS feed... Failed\nError downloading RSS feed: Feed is not valid XML\n\n",
       "",
       1,
       false},
      // Refused under --strict-exit: one line naming the file, and no key wait.
      {{"--strict-exit"}, "<c/>", "-", "config.xml: " + missingUrl, "", 6, false},
      // config.xml from another folder; the working folder's is not read.
      {{"--config-dir=@/conf"},
       "<c/>",
       singleCheck(liveFeed),
       banner(liveFeed, "@", once) + "Checking RSS feed... All maps up to date!\n\n",
       "",
       0,
       false},
      {{"--config-dir", "@/conf", "--strict-exit"},
       "-",
       "<c/>",
       "@/conf/config.xml: " + missingUrl,
       "",
       6,
       false},
      // A folder without config.xml is read as a missing config.xml: the
      // defaults, an empty feed address, polling.
      {{"--config-dir=@/conf"},
       singleCheck(liveFeed),
       "-",
       banner("", "", every(60, 10)),
       "",
       -1,
       true},
      // Help and version print and exit without reading config.xml.
      {{"--help"}, singleCheck(DeadFeed), "-", "Usage: korvel-tessaly [OPTION]...\n", "", 0, true},
      {{"--version"},
       singleCheck(DeadFeed),
       "-",
       "korvel-tessaly (Korvel Tessaly) 1.1\n",
       "",
       0,
       true},
      // A command line it cannot read: the complaint on standard error, no run.
      {{"--frequency=0"},
       singleCheck(DeadFeed),
       "-",
       "",
       "korvel-tessaly: unrecognized option '--frequency=0'\n" + tryHelp,
       2,
       false},
      {{"config.xml"},
       singleCheck(DeadFeed),
       "-",
       "",
       "korvel-tessaly: unexpected argument 'config.xml'\n" + tryHelp,
       2,
       false},
      {{"--config-dir"},
       singleCheck(DeadFeed),
       "-",
       "",
       "korvel-tessaly: option '--config-dir' requires an argument\n" + tryHelp,
       2,
       false},
  };

  for (const Case& testCase : cases) {
    TempDir dir;
    // Made for each row, so a row with "-" for confConfig tries a folder that exists but lacks
    // config.xml, not a missing folder.
    std::filesystem::create_directory(dir.file("conf"));
    if (testCase.config != "-") dir.write("config.xml", substitute(testCase.config, dir.path()));
    if (testCase.confConfig != "-") {
      dir.write("conf/config.xml", substitute(testCase.confConfig, dir.path()));
    }
    std::vector<std::string> arguments;
    std::string name = "korvel-tessaly";
    for (const std::string& argument : testCase.arguments) {
      arguments.push_back(substitute(argument, dir.path()));
      // Uses the argument before substitution, so a failure is labelled "--config-dir=@/conf" as
      // in the table and not with a temporary path.
      name += " " + argument;
    }
    const bool polls = testCase.exitCode == -1;
    ProcessResult result = runProcessWithArguments(dir.path(), arguments, polls ? BannerEnd : "");
    const std::string expected = substitute(testCase.output, dir.path());
    if (testCase.prefixOnly) {
      EXPECT_EQ(result.output.substr(0, expected.size()), expected) << name;
    } else {
      EXPECT_EQ(result.output, expected) << name;
    }
    EXPECT_EQ(result.errorOutput, testCase.errorOutput) << name;
    EXPECT_EQ(result.exitCode, testCase.exitCode) << name;
    // The feed copy goes to the working folder, never to the conf folder.
    EXPECT_EQ(dir.listing("conf"), testCase.confConfig != "-" ? "config.xml\n" : "") << name;
  }
}

}  // namespace

namespace {

// Under --strict-exit (the units' mode) every setting a service cannot run
// with ends the program before the banner: one line naming the file, exit 6.
TEST(ProgramTest, StrictExitRefusesUnusableSettingsInOneLine) {
  // Has no exit code, since each row must end with 6.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the folder's path
    std::string config;                  // "-": none
    std::string output;
  };
  // With --config-dir the message names the file by the folder given. The run at the end of this
  // test has no such option, so its message begins with plain "config.xml".
  const std::string file = "@/config.xml: ";
  const Case cases[] = {
      {"no folder",
       {"--config-dir=@/none"},
       "-",
       "@/none/config.xml: the folder @/none does not exist or cannot be read\n"},
      {"no file", {"--config-dir=@"}, "-", file + "no such file, or it cannot be read\n"},
      {"no savepath",
       {"--config-dir=@"},
       "<c><url>http://h/f</url></c>",
       file + "no 'savepath' element: maps would go to the file-system root\n"},
      {"not http",
       {"--config-dir=@"},
       "<c><url>www.h/f</url><savepath>@</savepath></c>",
       file + "url 'www.h/f' is not http:// followed by a host\n"},
      {"missing save folder",
       {"--config-dir=@"},
       "<c><url>http://h/f</url><savepath>@/maps</savepath></c>",
       file + "Cannot write to the save directory specified (@/maps). Please ensure it exists "
              "and that you have write access to it.\n"},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    if (testCase.config != "-") dir.write("config.xml", substitute(testCase.config, dir.path()));
    // Comes first for each row, so the table lists just the arguments that differ.
    std::vector<std::string> arguments{"--strict-exit"};
    for (const std::string& argument : testCase.arguments) {
      arguments.push_back(substitute(argument, dir.path()));
    }
    ProcessResult result = runProcessWithArguments(dir.path(), arguments);
    EXPECT_EQ(result.output, substitute(testCase.output, dir.path())) << testCase.name;
    EXPECT_EQ(result.exitCode, 6) << testCase.name;
    EXPECT_EQ(result.errorOutput, "") << testCase.name;
  }

  // Not well-formed: the line and the parser's words.
  TempDir dir;
  dir.write("config.xml", "<config>\n<ur>http://h/f</url>\n</config>\n");
  ProcessResult result = runProcessWithArguments(dir.path(), {"--strict-exit"});
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. The parser's own words in the parentheses are left uncompared.
  EXPECT_EQ(result.output.rfind("config.xml: line 2: not well-formed XML (", 0), 0u)
      << result.output;
  // Exactly one line end: the parser's words must not spread the message over several lines.
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  EXPECT_EQ(result.exitCode, 6);
}

TEST(ProgramTest, CheckConfigPrintsTheSettingsAndEveryProblemAndFetchesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("config.xml", "<c><url>" + std::string(DeadFeed) +
                              "</url><savepath>maps</savepath><frequency>0</frequency></c>");
  ProcessResult good = runProcessWithArguments(dir.path(), {"--check-config"});
  EXPECT_EQ(good.output, "Settings from config.xml:\n" +
                             banner(DeadFeed, "maps", "Updating once then exiting\n") +
                             "Settings OK\n");
  EXPECT_EQ(good.exitCode, 0);
  // A check would have saved the feed as autoupdate.xml; its absence, with no "Checking RSS
  // feed..." in the output, shows that nothing was fetched.
  EXPECT_EQ(dir.listing(), "config.xml\nmaps\n");

  // Three mistakes at once: a scheme other than http, a save folder that does not exist and a
  // misspelt element. Since 'frequncy' is not taken as the frequency, the banner shows the default
  // 60 and not a single check. The ignored map is listed but not counted as a problem.
  dir.write("config.xml",
            "<c><url>ftp://h/f</url><savepath>none</savepath><frequncy>0</frequncy>"
            "<ignore><map>a.map</map></ignore></c>");
  ProcessResult bad = runProcessWithArguments(dir.path(), {"--check-config"});
  EXPECT_EQ(bad.output,
            "Settings from config.xml:\n" + banner("ftp://h/f", "none", every(60, 10)) +
                "Ignoring map: a.map\n"
                "config.xml: Cannot write to the save directory specified (none). Please ensure "
                "it exists and that you have write access to it.\n"
                "config.xml: url 'ftp://h/f' is not http:// followed by a host\n"
                "config.xml: unknown element 'frequncy' (nearest known: 'frequency')\n"
                "3 problems found\n");
  // Exit 6 comes without --strict-exit here, unlike in an ordinary run, where a refused
  // configuration ends with 0.
  EXPECT_EQ(bad.exitCode, 6);
  EXPECT_EQ(dir.listing(), "config.xml\nmaps\n");
}

TEST(ProgramTest, StatusFileIsWrittenAfterTheCheck) {
  MapFeedServer server;
  server.setFile("/feed", "<rss><channel><time>t</time></channel></rss>");
  TempDir dir;
  dir.write("config.xml", "<c><url>" + server.url("/feed?x=1") +
                              "</url><savepath>@</savepath><frequency>0</frequency></c>");
  // Writes the file a second time, now with the folder's path in place of "@"; the program starts
  // after this.
  dir.write("config.xml", substitute(dir.read("config.xml"), dir.path()));
  ProcessResult result =
      runProcessWithArguments(dir.path(), {"--status-file=" + dir.file("korvel.prom")});
  EXPECT_EQ(result.exitCode, 0);
  const std::string status = dir.read("korvel.prom");
  // The 1 stands for a check that succeeded. Only this line is looked for, so the rest of the file
  // may change freely.
  EXPECT_NE(status.find("korvel_tessaly_last_check_success{config=\"config.xml\"} 1\n"),
            std::string::npos)
      << status;
  // The full listing also shows that writing the status file left no temporary file beside it.
  EXPECT_EQ(dir.listing(), "autoupdate.xml\nconfig.xml\nkorvel.prom\n");
}

}  // namespace

#ifndef _WIN32
namespace {

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// SIGTERM while a map is coming and the server holds the rest back: the
// download ends at once, nothing is left beside the map, the line is ended
// and the exit is a clean one.
TEST(ProgramTest, SigtermDuringADownloadStopsCleanlyAndLeavesNoTemporaryFile) {
  ScriptedServer map;
  // The header promises 100000 bytes but 24 follow, and the connection stays open until the
  // program closes it. The download can therefore neither finish nor fail by itself before the
  // signal.
  map.readRequest()
      .send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n<map><meta></meta><data>")
      .waitForPeerClose();
  map.start();
  MapFeedServer feed;
  feed.setFile("/feed", "<rss><channel><time>t</time><item><title>a.map</title><link>" +
                            map.url("/a.map") +
                            "</link><version>2</version></item></channel></rss>");
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("config.xml", "<c><url>" + feed.url("/feed?x=1") +
                              "</url><savepath>maps</savepath><frequency>60</frequency></c>");
  bool sent = false;
  ProcessResult result =
      runProcessSignalling(dir.path(), {"--strict-exit"}, [&](const std::string& output) {
        // The output passed in is everything printed so far, so the text stays in it once found;
        // `sent` keeps the signal from being sent again. Returning 0 sends none.
        if (sent || output.find("Downloading a.map... ") == std::string::npos) return 0;
        sent = true;
        return SIGTERM;
      });
  map.finish();
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.exitCode, 0);
  const std::string end = "Checking RSS feed... \nDownloading a.map... Stopped\n";
  // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(result.output.size(), end.size());
  EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end) << result.output;
  EXPECT_EQ(dir.listing("maps"), "");
  // The feed's copy is there because the feed was complete before the map's download began.
  EXPECT_EQ(dir.listing(), "autoupdate.xml\nconfig.xml\nmaps\n");
}

// Without a terminal SIGHUP reads config.xml again: good settings apply at
// once, bad ones are refused with a line and the old ones go on.
TEST(ProgramTest, SighupWithoutATerminalReloadsTheSettings) {
  MapFeedServer feed;
  const std::string empty = "<rss><channel><time>t</time></channel></rss>";
  feed.setFile("/first", empty);
  feed.setFile("/second", empty);
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  // With 60 seconds between checks, a second check soon after the first comes from the reload and
  // not from the interval.
  auto config = [&](const std::string& path) {
    return "<c><url>" + feed.url(path) +
           "</url><savepath>maps</savepath><frequency>60</frequency></c>";
  };
  dir.write("config.xml", config("/first?x=1"));
  // Counts the signals sent: 0 waits for the first check, 1 for the check after the good reload, 2
  // for the refusal, and 3 is done. Each step waits for its text in the output, so no signal
  // overtakes the work before it.
  int step = 0;
  ProcessResult result =
      runProcessSignalling(dir.path(), {"--strict-exit"}, [&](const std::string& output) {
        if (step == 0 && occurrences(output, "All maps up to date!\n") == 1) {
          step = 1;
          // Written before the signal number is returned, so the program finds the new file when
          // it handles SIGHUP.
          dir.write("config.xml", config("/second?x=1"));
          return SIGHUP;
        }
        if (step == 1 && occurrences(output, "All maps up to date!\n") == 2) {
          step = 2;
          dir.write("config.xml", "<c><url>" + feed.url("/third") + "</url>");
          return SIGHUP;
        }
        if (step == 2 && output.find("Settings not reloaded") != std::string::npos) {
          step = 3;
          return SIGTERM;
        }
        return 0;
      });
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Settings reloaded from config.xml\nKorvel Tessaly 1.1\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("Settings not reloaded, those in force stay: config.xml: line 1: "),
            std::string::npos)
      << result.output;
  // The whole list is compared in order: one request for each accepted configuration and none for
  // the refused one.
  EXPECT_EQ(feed.takeRequests(),
            (std::vector<std::string>{"/first?x=1&time=00-00-00%2000:00:00",
                                      "/second?x=1&time=00-00-00%2000:00:00"}));
}

// A service manager's socket, as systemd hands it to a Type=notify unit in
// NOTIFY_SOCKET, while it lives.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    // Nonblocking, so that take() returns when the queue is empty instead of waiting for a message
    // that may never come.
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed struct supplies the end of the
    // string. The path has to fit, as NOTIFY_SOCKET gets it uncut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = socket_ >= 0 &&
             bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Set in the test's own environment, for the program started later to inherit. It is set even
    // if binding failed, so a test has to ask isBound() first.
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
  }
  ~NotifySocket() {
    unsetenv("NOTIFY_SOCKET");
    if (socket_ >= 0) close(socket_);
    // Closing a bound socket leaves its file in place, so it is removed by name.
    unlink(path_.c_str());
  }
  bool isBound() const { return bound_; }
  // Every message received so far, one a line.
  std::string take() {
    std::string messages;
    char buffer[4096];
    // Each recv takes one whole datagram, so messages do not run together. On an empty queue it
    // returns -1, which ends the loop.
    for (ssize_t n; (n = recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
      messages.append(buffer, static_cast<size_t>(n)).append("\n");
    }
    return messages;
  }

 private:
  std::string path_;
  int socket_ = -1;
  bool bound_ = false;
};

// Ready only with settings that passed, and a status line after the check.
TEST(ProgramTest, ServiceManagerHearsReadinessAndTheLastCheck) {
  if (!ServiceNotifier::isAvailable()) GTEST_SKIP() << "built without libsystemd";
  MapFeedServer feed;
  feed.setFile("/feed", "<rss><channel><time>t</time></channel></rss>");
  TempDir dir;
  // Declared after `dir`, so it is destroyed first and removes its file while the folder still
  // exists.
  NotifySocket manager(dir.file("notify"));
  ASSERT_TRUE(manager.isBound());
  dir.write("config.xml", "<c><url>" + feed.url("/feed?x=1") + "</url><savepath>" + dir.path() +
                              "</savepath><frequency>0</frequency></c>");
  ProcessResult result = runProcessWithArguments(dir.path(), {"--strict-exit"});
  EXPECT_EQ(result.exitCode, 0);
  const std::string messages = manager.take();
  // The program has exited by now, so all it sent is waiting in the socket. Matching from position
  // 0 means nothing was sent ahead of READY=1.
  EXPECT_EQ(messages.rfind("READY=1\nSTATUS=Last check ", 0), 0u) << messages;
  EXPECT_NE(messages.find(" UTC: 0 maps updated\n"), std::string::npos) << messages;

  // Leaves out the save path, which --strict-exit refuses before any check.
  dir.write("config.xml", "<c><url>" + feed.url("/feed?x=1") + "</url></c>");
  result = runProcessWithArguments(dir.path(), {"--strict-exit"});
  EXPECT_EQ(result.exitCode, 6);
  // The earlier take() emptied the queue, so an empty result here means the refused run announced
  // nothing, not even readiness.
  EXPECT_EQ(manager.take(), "");
}

}  // namespace
#endif
