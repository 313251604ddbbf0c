/*
 * Feeds argument lists to CommandLine::parse and compares the action it chose, the error text and,
 * for a run, the settings it read. The tables put the program's name in front of the arguments, as
 * main would receive them, and label a failure with the list joined together again. A command line
 * that does not lead to a run is judged by its action and error text alone. The last test reads
 * the help and version texts, which need no parsing first.
 */
#include "driver/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

struct Case {
  std::vector<const char*> arguments;  // after the program's name
  Action action;
  std::string configurationPath;  // when the action is Run
  bool strictExit;
  std::string errorText;
};

// Puts each argument in its own brackets, so a value given separately, [--config-dir] [conf],
// looks different from one joined by an equals sign, [--config-dir=conf].
std::string joined(const std::vector<const char*>& arguments) {
  std::string text = "korvel-tessaly";
  for (const char* argument : arguments) text += std::string(" [") + argument + "]";
  return text;
}

TEST(CommandLineTest, ReadsOptionsAsGetoptLongDoes) {
  // The path is the folder plus config.xml, with a slash between them unless the folder already
  // ends in a slash or backslash: conf gives conf/config.xml, and a/ gives a/config.xml. When
  // --config-dir is repeated, the last one wins. The prefix --str is long enough because
  // --strict-exit and --status-file part at their third letter.
  const Case cases[] = {
      {{}, Action::Run, "config.xml", false, ""},
      {{"--help"}, Action::ShowHelp, "", false, ""},
      {{"--version"}, Action::ShowVersion, "", false, ""},
      // Help and version end the reading where they stand.
      {{"--help", "--no-such"}, Action::ShowHelp, "", false, ""},
      {{"--version", "extra"}, Action::ShowVersion, "", false, ""},
      {{"--no-such", "--help"}, Action::Refuse, "", false, "unrecognized option '--no-such'"},
      {{"--config-dir=/etc/korvel-tessaly/a"},
       Action::Run,
       "/etc/korvel-tessaly/a/config.xml",
       false,
       ""},
      {{"--config-dir", "/etc/korvel-tessaly/a/"},
       Action::Run,
       "/etc/korvel-tessaly/a/config.xml",
       false,
       ""},
      {{"--config-dir", "conf"}, Action::Run, "conf/config.xml", false, ""},
      {{"--config-dir=C:\\maps\\"}, Action::Run, "C:\\maps\\config.xml", false, ""},
      // A value that looks like an option is still the value.
      {{"--config-dir", "--strict-exit"}, Action::Run, "--strict-exit/config.xml", false, ""},
      {{"--config-dir=a", "--config-dir=b"}, Action::Run, "b/config.xml", false, ""},
      {{"--strict-exit"}, Action::Run, "config.xml", true, ""},
      {{"--strict-exit", "--config-dir=d"}, Action::Run, "d/config.xml", true, ""},
      {{"--strict-exit", "--"}, Action::Run, "config.xml", true, ""},
      // Unambiguous prefixes.
      {{"--str", "--conf=d"}, Action::Run, "d/config.xml", true, ""},
      {{"--h"}, Action::ShowHelp, "", false, ""},
      {{"--vers"}, Action::ShowVersion, "", false, ""},
      // Refused, each with getopt_long's words.
      {{"--frequency=5"}, Action::Refuse, "", false, "unrecognized option '--frequency=5'"},
      {{"--strict-exits"}, Action::Refuse, "", false, "unrecognized option '--strict-exits'"},
      {{"-h"}, Action::Refuse, "", false, "invalid option -- 'h'"},
      {{"-x", "--help"}, Action::Refuse, "", false, "invalid option -- 'x'"},
      {{"config.xml"}, Action::Refuse, "", false, "unexpected argument 'config.xml'"},
      {{"-"}, Action::Refuse, "", false, "unexpected argument '-'"},
      {{"--", "--help"}, Action::Refuse, "", false, "unexpected argument '--help'"},
      {{"--config-dir"}, Action::Refuse, "", false, "option '--config-dir' requires an argument"},
      {{"--config-dir="}, Action::Refuse, "", false, "option '--config-dir' needs a folder"},
      {{"--strict-exit=yes"},
       Action::Refuse,
       "",
       false,
       "option '--strict-exit' doesn't allow an argument"},
      {{"--help=now"}, Action::Refuse, "", false, "option '--help' doesn't allow an argument"},
      {{"--=x"}, Action::Refuse, "", false, "unrecognized option '--=x'"},
  };
  for (const Case& testCase : cases) {
    // The vector holds exactly as many pointers as the count says, with no null pointer behind
    // them. A final --config-dir without its value must therefore be noticed from the count alone.
    std::vector<const char*> argv{"korvel-tessaly"};
    argv.insert(argv.end(), testCase.arguments.begin(), testCase.arguments.end());
    const CommandLine commandLine = CommandLine::parse(static_cast<int>(argv.size()), argv.data());
    const std::string name = joined(testCase.arguments);
    EXPECT_EQ(commandLine.getAction(), testCase.action) << name;
    EXPECT_EQ(commandLine.getErrorText(), testCase.errorText) << name;
    if (testCase.action == Action::Run) {
      EXPECT_EQ(commandLine.getConfigurationPath(), testCase.configurationPath) << name;
      EXPECT_EQ(commandLine.isStrictExit(), testCase.strictExit) << name;
    }
  }
}

// With a count of 0 there is not even a program name to skip, and the null pointer must not be
// read. The result has to equal that of a bare command.
TEST(CommandLineTest, NoArgumentVectorAtAllIsARunAsToday) {
  const CommandLine commandLine = CommandLine::parse(0, nullptr);
  EXPECT_EQ(commandLine.getAction(), Action::Run);
  EXPECT_EQ(commandLine.getConfigurationPath(), "config.xml");
  EXPECT_FALSE(commandLine.isStrictExit());
}

TEST(CommandLineTest, ReadsTheServiceOptions) {
  struct ServiceCase {
    std::vector<const char*> arguments;
    Action action;
    bool checkConfig;
    std::string statusFile;
    std::string configurationDirectory;
    std::string errorText;
  };
  // --check is enough for --check-config, but --s fits two options and is refused with both
  // listed. The second row shows that the configuration directory is kept as given, d, apart from
  // the path built from it.
  const ServiceCase cases[] = {
      {{"--check-config"}, Action::Run, true, "", "", ""},
      {{"--check", "--config-dir=d"}, Action::Run, true, "", "d", ""},
      {{"--status-file=/var/lib/k.prom"}, Action::Run, false, "/var/lib/k.prom", "", ""},
      {{"--status-file", "k.prom", "--strict-exit"}, Action::Run, false, "k.prom", "", ""},
      {{"--status-file="},
       Action::Refuse,
       false,
       "",
       "",
       "option '--status-file' needs a file name"},
      {{"--check-config=yes"},
       Action::Refuse,
       false,
       "",
       "",
       "option '--check-config' doesn't allow an argument"},
      {{"--s"},
       Action::Refuse,
       false,
       "",
       "",
       "option '--s' is ambiguous; possibilities: '--strict-exit' '--status-file'"},
  };
  for (const ServiceCase& testCase : cases) {
    std::vector<const char*> argv{"korvel-tessaly"};
    argv.insert(argv.end(), testCase.arguments.begin(), testCase.arguments.end());
    const CommandLine commandLine = CommandLine::parse(static_cast<int>(argv.size()), argv.data());
    const std::string name = joined(testCase.arguments);
    EXPECT_EQ(commandLine.getAction(), testCase.action) << name;
    EXPECT_EQ(commandLine.getErrorText(), testCase.errorText) << name;
    if (testCase.action != Action::Run) continue;
    EXPECT_EQ(commandLine.isCheckConfig(), testCase.checkConfig) << name;
    EXPECT_EQ(commandLine.getStatusFile(), testCase.statusFile) << name;
    EXPECT_EQ(commandLine.getConfigurationDirectory(), testCase.configurationDirectory) << name;
  }
}

TEST(CommandLineTest, HelpAndVersionAnswerAsGnuProgramsDo) {
  const std::string help = CommandLine::getHelpText();
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(help.rfind("Usage: korvel-tessaly [OPTION]...\n", 0), 0u) << help;
  for (const char* option : {"--config-dir=DIR", "--strict-exit", "--check-config",
                             "--status-file=FILE", "--help", "--version"}) {
    // The line end and six spaces tie the option to the start of its own line, so a mention inside
    // another option's description does not count. The space behind it rules out a longer name.
    EXPECT_NE(help.find(std::string("\n      ") + option + " "), std::string::npos) << option;
  }
  EXPECT_NE(help.find("home page: <" KORVEL_PROJECT_URL ">\n"), std::string::npos) << help;
  // Every line fits an 80-column terminal.
  size_t start = 0;
  // Walks line by line, with end on the line end and start just after the previous one. The length
  // leaves out the line end, so 79 is the longest line that passes.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  // The loop leaves start just behind the last line end, so any text after that would make it
  // smaller than the size.
  EXPECT_EQ(start, help.size()) << "the help ends with a line end";

  const std::string version = CommandLine::getVersionText();
  EXPECT_EQ(version.substr(0, version.find('\n')), "korvel-tessaly (Korvel Tessaly) 1.1");
  EXPECT_NE(version.find("\nLicense Apache-2.0: Apache License, Version 2.0\n"), std::string::npos)
      << version;
  EXPECT_EQ(version.back(), '\n');
}

}  // namespace
