#pragma once

// The command line. The program needs no argument: config.xml in the working
// directory says everything, and with no argument it runs exactly as it
// always has. Options ask for help, the version, another folder to read
// config.xml from (a service keeps its settings apart from the files it
// writes), or an exit status that tells a caller the run failed.
//
// GNU style, as getopt_long reads it: long options only, "--name=value" or
// "--name value", an unambiguous prefix stands for the whole name, "--" ends
// the options. The program takes no operands. --help and --version end the
// reading where they stand, so what follows them is not judged.

#include <string>

class CommandLine {
 public:
  enum class Action {
    Run,          // check the feed, with the options read
    ShowHelp,     // print getHelpText() and exit 0
    ShowVersion,  // print getVersionText() and exit 0
    Refuse,       // print getErrorText() with a hint and exit with a usage error
  };

  // Reads argv[1] to argv[argc - 1]; argv[0] is the program's name. Prints
  // nothing.
  static CommandLine parse(int argc, const char* const* argv);

  Action getAction() const { return action_; }

  // The path config.xml is read from: "config.xml" in the working directory,
  // or inside the folder given with --config-dir.
  std::string getConfigurationPath() const;

  // The folder --config-dir named; empty without the option.
  std::string getConfigurationDirectory() const;

  // --check-config: check the settings, print them and every problem, exit.
  bool isCheckConfig() const { return checkConfig_; }

  // --status-file: where the last check's result is written; empty without
  // the option.
  const std::string& getStatusFile() const { return statusFile_; }

  // --strict-exit: a failed single check or a refused config.xml ends with a
  // status other than 0 (see ExitStatus).
  bool isStrictExit() const { return strictExit_; }

  // What is wrong with the command line when the action is Refuse, worded as
  // getopt_long words it ("unrecognized option '--frequency=5'"); empty
  // otherwise.
  const std::string& getErrorText() const { return errorText_; }

  // The answers to --help and --version, each ending with a line end.
  static std::string getHelpText();
  static std::string getVersionText();

 private:
  Action action_ = Action::Run;
  std::string configDirectory_;
  bool strictExit_ = false;
  bool checkConfig_ = false;
  std::string statusFile_;
  std::string errorText_;
};
