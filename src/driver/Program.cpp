#include "driver/Program.h"

#include <string>

#include "driver/Banner.h"
#include "driver/CommandLine.h"
#include "driver/Configuration.h"
#include "driver/ExitStatus.h"
#include "driver/MainLoop.h"
#include "driver/Settings.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/SocketLibrary.h"
#include "xml/XmlLibrary.h"

int Program::run(int argc, const char* const* argv) {
  const CommandLine commandLine = CommandLine::parse(argc, argv);
  switch (commandLine.getAction()) {
    case CommandLine::Action::ShowHelp:
      consolePrint("%s", CommandLine::getHelpText().c_str());
      return ExitStatus::Success;
    case CommandLine::Action::ShowVersion:
      consolePrint("%s", CommandLine::getVersionText().c_str());
      return ExitStatus::Success;
    case CommandLine::Action::Refuse:
      // As GNU programs do: the complaint on standard error, so that it does
      // not pass for the tool's own output.
      consoleError("korvel-tessaly: %s\nTry 'korvel-tessaly --help' for more information.\n",
                   commandLine.getErrorText().c_str());
      return ExitStatus::Usage;
    case CommandLine::Action::Run:
      break;
  }

  initClock();
  // Neither outcome stops start-up: a library that did not start shows up as
  // failed connections and parses later, with their own messages.
  SocketLibrary::initSockets();
  XmlLibrary::initialize();

  // The settings and their ignore names live until the process ends.
  static Settings settings;
  settings.strictExit = commandLine.isStrictExit();
  const std::string configurationPath = commandLine.getConfigurationPath();
  if (!Configuration::readConfiguration(settings, configurationPath.c_str())) {
    return settings.strictExit ? ExitStatus::NotConfigured : ExitStatus::Success;
  }
  // Two runs in one working folder would remove and rewrite each other's
  // cached feed. Held until the process ends; a folder whose file system has
  // no lock is worked in all the same.
  static FolderLock workingFolderLock;
  if (workingFolderLock.lock(".", false) == FolderLock::InUse) {
    consolePrint(
        "Another instance of the program is running in the working folder (%s). Give each "
        "instance a working folder of its own.\n",
        FileSystem::getCurrentFolder().c_str());
    waitForKey();
    return settings.strictExit ? ExitStatus::NotConfigured : ExitStatus::Success;
  }
  Banner::print(settings);
  return MainLoop::run(settings);
}
