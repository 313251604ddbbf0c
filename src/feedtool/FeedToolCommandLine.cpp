/*
 * Reads the arguments from left to right into a result object, then checks the operand count and
 * fills in defaults. The first word that is no option is the command, and it decides which option
 * is accepted after it. takeValue() handles the spellings of an option with a value and moves the
 * caller's index when the value is a separate word. On an error, parse() returns at once with
 * errorText_ set and action_ left at its initial value.
 */
#include "feedtool/FeedToolCommandLine.h"

#include <cstring>
#include <vector>

#ifndef KORVEL_VERSION
// Used when the build defines no version; it must be a string literal, as getVersionText() joins
// it to its neighbours.
#define KORVEL_VERSION "1.1"
#endif

namespace {

// Takes the value of option `name` (long form "--name", short form "-c", 0:
// none) from argv[*at]: "--name=V", "--name V", "-cV" or "-c V". False when
// argv[*at] is not that option; `*missing` set when it is but has no value.
bool takeValue(int argc, const char* const* argv, int* at, const char* name, char shortName,
               std::string* value, bool* missing) {
  const char* word = argv[*at];
  const size_t nameLength = std::strlen(name);
  const char* rest = nullptr;
  // The match is on the prefix, so the next character decides: '=' starts the value, the end of
  // the word means the value is the next argument, and anything else, as in "--outputs", is
  // another option.
  if (std::strncmp(word, name, nameLength) == 0) {
    rest = word + nameLength;
    if (*rest == '=') {
      *value = rest + 1;
      return true;
    }
    if (*rest != '\0') return false;
  } else if (shortName != 0 && word[0] == '-' && word[1] == shortName) {
    // The value follows the letter directly: "-ofeed.xml" gives "feed.xml", and "-o=x" gives "=x",
    // as '=' is not special here.
    if (word[2] != '\0') {
      *value = word + 2;
      return true;
    }
  } else {
    return false;
  }
  // The last word has no argument after it. Otherwise the index is advanced onto the value, so the
  // loop in parse() does not read it again as an operand. The value may itself begin with a dash.
  if (*at + 1 >= argc) {
    *missing = true;
    return true;
  }
  *value = argv[++*at];
  return true;
}

}  // namespace

FeedToolCommandLine FeedToolCommandLine::parse(int argc, const char* const* argv) {
  FeedToolCommandLine line;
  std::string command;
  std::vector<std::string> operands;
  std::string output, maps;
  bool optionsEnded = false;
  for (int at = 1; at < argc; ++at) {
    const char* word = argv[at];
    // A lone "-" is not an option; it counts as a command or operand.
    if (!optionsEnded && word[0] == '-' && word[1] != '\0') {
      if (std::strcmp(word, "--") == 0) {
        optionsEnded = true;
        continue;
      }
      // Returns at once, so words after it are not read; an error in an earlier word has already
      // ended the parsing.
      if (std::strcmp(word, "--help") == 0) {
        line.action_ = Action::ShowHelp;
        return line;
      }
      if (std::strcmp(word, "--version") == 0) {
        line.action_ = Action::ShowVersion;
        return line;
      }
      bool missing = false;
      // Before the command there is no target, so "-o x build" is refused as an unrecognized
      // option, as is "--maps" after build. When an option is repeated, the last value stays.
      std::string* target = command == "build" ? &output : command == "check" ? &maps : nullptr;
      const bool taken =
          target != nullptr &&
          (command == "build" ? takeValue(argc, argv, &at, "--output", 'o', target, &missing)
                              : takeValue(argc, argv, &at, "--maps", 0, target, &missing));
      // Tested before taken, since takeValue() returns true for an option without its value as
      // well.
      if (missing) {
        line.errorText_ = std::string("option '") + word + "' requires an argument";
        return line;
      }
      if (!taken) {
        line.errorText_ = std::string("unrecognized option '") + word + "'";
        return line;
      }
      continue;
    }
    if (command.empty()) {
      command = word;
      if (command != "build" && command != "check") {
        line.errorText_ = "unknown command '" + command + "'";
        return line;
      }
    } else {
      operands.push_back(word);
    }
  }
  if (command.empty()) {
    line.errorText_ = "missing command (build or check)";
    return line;
  }
  // build takes the maps folder and the base URL, check only the feed.
  const size_t wanted = command == "build" ? 2 : 1;
  if (operands.size() != wanted) {
    // operands[wanted] is the first one too many: for "build a b c" it is index 2, "c". It is read
    // only when the count exceeds wanted.
    line.errorText_ = operands.size() < wanted ? "missing operand for " + command
                                               : "extra operand '" + operands[wanted] + "'";
    return line;
  }
  if (command == "build") {
    line.action_ = Action::Build;
    line.mapsFolder_ = operands[0];
    line.baseUrl_ = operands[1];
    // An empty value, as from "--output=", counts as not given and also selects the default.
    line.feed_ = output.empty() ? operands[0] + "/feed.xml" : output;
  } else {
    line.action_ = Action::Check;
    line.feed_ = operands[0];
    // Stays empty without --maps, which makes FeedChecker leave out the comparison with the maps.
    line.mapsFolder_ = maps;
  }
  return line;
}

// Written by hand, so a change to the options, defaults or exit codes has to be repeated here.
std::string FeedToolCommandLine::getHelpText() {
  return "Usage: korvel-tessaly-feed build MAPS_FOLDER BASE_URL [-o FEED]\n"
         "  or:  korvel-tessaly-feed check FEED_FILE_OR_URL [--maps FOLDER]\n"
         "Writes the map feed of a folder of maps for korvel-tessaly, or checks a feed.\n"
         "\n"
         "  build    write a feed of every map in MAPS_FOLDER, each linked as BASE_URL/NAME,\n"
         "           with its version, sha256 and size; the versions of maps without a\n"
         "           stamp are kept in FEED.state\n"
         "  -o, --output=FEED  the feed file (default: MAPS_FOLDER/feed.xml)\n"
         "  check    list every problem korvel-tessaly would meet in the feed (a file or\n"
         "           an http:// address), one line each\n"
         "      --maps=FOLDER  also check the size and sha256 of the maps in FOLDER\n"
         "      --help         print this help and exit\n"
         "      --version      print the version and exit\n"
         "\n"
         "Exit status: 0 when done (check: no problem), 1 on a failure or when check found\n"
         "a problem, 2 when the command line cannot be read.\n";
}

std::string FeedToolCommandLine::getVersionText() {
  return "korvel-tessaly-feed (Korvel Tessaly) " KORVEL_VERSION
         "\n"
         "Copyright (C) 2026 the Korvel Tessaly developers.\n"
         "No licence has been chosen yet: there is NO WARRANTY, to the extent\n"
         "permitted by law.\n";
}
