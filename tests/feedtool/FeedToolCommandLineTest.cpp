/*
 * Parses command lines of the feed tool and checks the action, operands and error text that come
 * out. The helper describe turns a parsed line into one string, so that a table can set words
 * beside the expected result.
 */
#include "feedtool/FeedToolCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the words by value because it puts the program name in front. Brackets around the operands
// make an empty one visible, as in "check [feed.xml] []".
std::string describe(std::vector<const char*> words) {
  // parse gets its words as main does, with the program name first, so an empty case still passes
  // one word.
  words.insert(words.begin(), "korvel-tessaly-feed");
  const FeedToolCommandLine line =
      FeedToolCommandLine::parse(static_cast<int>(words.size()), words.data());
  switch (line.getAction()) {
    case FeedToolCommandLine::Action::Build:
      return "build [" + line.getMapsFolder() + "] [" + line.getBaseUrl() + "] [" + line.getFeed() +
             "]";
    case FeedToolCommandLine::Action::Check:
      return "check [" + line.getFeed() + "] [" + line.getMapsFolder() + "]";
    case FeedToolCommandLine::Action::ShowHelp:
      return "help";
    case FeedToolCommandLine::Action::ShowVersion:
      return "version";
    case FeedToolCommandLine::Action::Refuse:
      return "refuse: " + line.getErrorText();
  }
  // The actions above return inside the switch; this line only gives the function an end for any
  // other value.
  return "";
}

TEST(FeedToolCommandLineTest, ReadsBothCommandsAndRefusesTheRest) {
  struct Case {
    std::vector<const char*> words;
    const char* expected;
  };
  // Without -o the feed goes to feed.xml inside the maps folder. After "--" a word with a dash is
  // an operand, so -maps names a folder. Help wins over the unknown option that follows it. Option
  // names must match in full, so --outputs is refused, and an option of one command is refused for
  // the other. The address is not judged here: "url" gets as far as the extra operand.
  const Case cases[] = {
      {{"build", "maps", "http://h/m"}, "build [maps] [http://h/m] [maps/feed.xml]"},
      {{"build", "maps", "http://h/m", "-o", "f.xml"}, "build [maps] [http://h/m] [f.xml]"},
      {{"build", "-of.xml", "maps", "http://h/m"}, "build [maps] [http://h/m] [f.xml]"},
      {{"build", "maps", "--output=f.xml", "http://h/m"}, "build [maps] [http://h/m] [f.xml]"},
      {{"build", "maps", "http://h/m", "--output", "f.xml"}, "build [maps] [http://h/m] [f.xml]"},
      {{"build", "--", "-maps", "http://h/m"}, "build [-maps] [http://h/m] [-maps/feed.xml]"},
      {{"check", "feed.xml"}, "check [feed.xml] []"},
      {{"check", "http://h/feed.xml?", "--maps", "m"}, "check [http://h/feed.xml?] [m]"},
      {{"check", "--maps=m", "feed.xml"}, "check [feed.xml] [m]"},
      {{"--help"}, "help"},
      {{"build", "--help", "--bogus"}, "help"},
      {{"--version"}, "version"},
      {{}, "refuse: missing command (build or check)"},
      {{"make", "x"}, "refuse: unknown command 'make'"},
      {{"build", "maps"}, "refuse: missing operand for build"},
      {{"build", "maps", "url", "more"}, "refuse: extra operand 'more'"},
      {{"check"}, "refuse: missing operand for check"},
      {{"build", "maps", "url", "-o"}, "refuse: option '-o' requires an argument"},
      {{"check", "f", "--maps"}, "refuse: option '--maps' requires an argument"},
      {{"check", "f", "-o", "x"}, "refuse: unrecognized option '-o'"},
      {{"build", "m", "u", "--maps=x"}, "refuse: unrecognized option '--maps=x'"},
      {{"build", "m", "u", "--outputs=x"}, "refuse: unrecognized option '--outputs=x'"},
      {{"-x", "build"}, "refuse: unrecognized option '-x'"},
  };
  for (const Case& testCase : cases) {
    // The cases have no names, so the joined words tell which one failed.
    std::string label;
    for (const char* word : testCase.words) label += std::string(word) + " ";
    EXPECT_EQ(describe(testCase.words), testCase.expected) << label;
  }
}

}  // namespace
