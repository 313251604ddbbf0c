/*
 * Turns the arguments into a CommandLine value that holds the action to take and the option
 * values, and builds the help and version texts. parse goes from left to right, looks each name up
 * in one table and stops at the first error or at a request for help or the version. The other
 * options just record their values and leave the action at Run. The configuration path is put
 * together later from the recorded folder.
 */
#include "driver/CommandLine.h"

#include <cstring>
#include <vector>

#include "platform/PathNames.h"
#include "platform/ProgramDocumentation.h"

#ifndef KORVEL_PROJECT_URL
// A build may define this and the version itself. Both must be string literals, because the texts
// below join them to their neighbours by literal concatenation.
#define KORVEL_PROJECT_URL "https://www.example.org/korvel-tessaly"
#endif
#ifndef KORVEL_VERSION
#define KORVEL_VERSION "1.1"
#endif

namespace {

enum class OptionId { Help, Version, ConfigDir, StrictExit, CheckConfig, StatusFile };

struct Option {
  const char* name;
  OptionId id;
  bool takesValue;
};

// A new option needs a row here, an OptionId and a case in parse. Its name can also make a prefix
// ambiguous that worked before: "--co" now means config-dir, while "--c" fits check-config as
// well.
const Option Options[] = {
    {"help", OptionId::Help, false},
    {"version", OptionId::Version, false},
    {"config-dir", OptionId::ConfigDir, true},
    {"strict-exit", OptionId::StrictExit, false},
    {"check-config", OptionId::CheckConfig, false},
    {"status-file", OptionId::StatusFile, true},
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv) {
  CommandLine result;
  // Returns a copy of the result, in which options read before the error stay set.
  auto refuse = [&result](const std::string& text) {
    result.action_ = Action::Refuse;
    result.errorText_ = text;
    return result;
  };

  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    // The size test makes an empty argument and a lone "-" count as operands. After "--"
    // everything is an operand, so "--" passes only as the last argument.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      return refuse("unexpected argument " + quoted(argument));
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument[1] != '-') return refuse("invalid option -- " + quoted(argument.substr(1, 1)));

    const size_t equals = argument.find('=');
    // In "--config-dir=DIR" the equals sign is at 12, so the name is the 10 characters from 2 on.
    // The first two characters are dashes here, so equals is at least 2 and the subtraction cannot
    // wrap.
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    // An exact name wins; otherwise the one name that begins with it.
    std::vector<const Option*> matches;
    for (const Option& option : Options) {
      if (name == option.name) {
        // Replaces any prefix matches collected from earlier rows, so an exact name cannot be
        // called ambiguous.
        matches.assign(1, &option);
        break;
      }
      // An empty name, as in "--=x", would be a prefix of every option; skipping it leads to the
      // unrecognized option message.
      if (!name.empty() && std::strncmp(option.name, name.c_str(), name.size()) == 0) {
        matches.push_back(&option);
      }
    }
    if (matches.empty()) return refuse("unrecognized option " + quoted(argument));
    if (matches.size() > 1) {
      std::string text = "option " + quoted("--" + name) + " is ambiguous; possibilities:";
      for (const Option* option : matches) text += " " + quoted(std::string("--") + option->name);
      return refuse(text);
    }
    const Option& option = *matches.front();
    // Later messages give the whole name even when the user typed a prefix.
    const std::string fullName = std::string("--") + option.name;

    std::string value;
    if (option.takesValue) {
      // A value after "=" is taken even when empty, and the switch refuses it. Otherwise the next
      // argument is consumed whatever it looks like: "--config-dir --help" names a folder called
      // "--help".
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (index + 1 < argc) {
        value = argv[++index];
      } else {
        return refuse("option " + quoted(fullName) + " requires an argument");
      }
    } else if (equals != std::string::npos) {
      return refuse("option " + quoted(fullName) + " doesn't allow an argument");
    }

    switch (option.id) {
      case OptionId::Help:
        result.action_ = Action::ShowHelp;
        return result;
      case OptionId::Version:
        result.action_ = Action::ShowVersion;
        return result;
      case OptionId::ConfigDir:
        // An empty name would silently mean the file-system root.
        if (value.empty()) return refuse("option " + quoted(fullName) + " needs a folder");
        // When the option is repeated, the last folder wins.
        result.configDirectory_ = value;
        break;
      case OptionId::StrictExit:
        result.strictExit_ = true;
        break;
      case OptionId::CheckConfig:
        result.checkConfig_ = true;
        break;
      case OptionId::StatusFile:
        if (value.empty()) return refuse("option " + quoted(fullName) + " needs a file name");
        result.statusFile_ = value;
        break;
    }
  }
  return result;
}

std::string CommandLine::getConfigurationDirectory() const { return configDirectory_; }

// The empty case comes first because back() needs at least one character. Both "conf" and "conf/"
// give "conf/config.xml".
std::string CommandLine::getConfigurationPath() const {
  if (configDirectory_.empty()) return "config.xml";
  // Either separator ends the folder as typed, on every platform.
  if (PathNames::isAnySeparator(configDirectory_.back())) return configDirectory_ + "config.xml";
  return configDirectory_ + "/config.xml";
}

std::string CommandLine::getHelpText() {
  return "Usage: korvel-tessaly [OPTION]...\n"
         "Keep a game server's map folder up to date from a map feed.\n"
         "Reads config.xml from the working directory, prints the settings in force,\n"
         "then checks the feed every 'frequency' seconds (once, with frequency 0).\n"
         "\n"
         "      --config-dir=DIR  read config.xml from DIR instead; the feed copy\n"
         "                          autoupdate.xml and a relative savepath stay in\n"
         "                          the working directory\n"
         "      --strict-exit     check config.xml before the first check; exit with\n"
         "                          status 1 when the single check failed, 6 when\n"
         "                          config.xml was refused or another run works in\n"
         "                          the working directory (otherwise 0)\n"
         "      --check-config    check config.xml, print the settings and every\n"
         "                          problem found, and exit with 0 or 6\n"
         "      --status-file=FILE  write the last check's result to FILE after\n"
         "                          every check, in Prometheus' text format\n"
         "      --help            display this help and exit\n"
         "      --version         output version information and exit\n"
         "\n"
         "Exit status: 0 without --strict-exit, also after a failed check or a refused\n"
         "config.xml, and after a stop by SIGTERM or SIGINT; 2 for a command line it\n"
         "cannot read.\n"
         "\n"
         "Full documentation: " +
         ProgramDocumentation::getReference() +
         "\n"
         "Korvel Tessaly home page: <" KORVEL_PROJECT_URL ">\n";
}

std::string CommandLine::getVersionText() {
  return "korvel-tessaly (Korvel Tessaly) " KORVEL_VERSION
         "\n"
         "Copyright (C) 2026 the Korvel Tessaly developers.\n"
         "License Apache-2.0: Apache License, Version 2.0\n"
         "<https://www.apache.org/licenses/LICENSE-2.0>.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
