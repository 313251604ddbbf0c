#include "driver/Program.h"

#include <string>

#include "driver/Banner.h"
#include "driver/CommandLine.h"
#include "driver/Configuration.h"
#include "driver/ConfigurationCheck.h"
#include "driver/ExitStatus.h"
#include "driver/MainLoop.h"
#include "driver/ServiceReport.h"
#include "driver/Settings.h"
#include "driver/SettingsReload.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ConsoleCodePage.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/ProcessSignals.h"
#include "platform/ServiceNotifier.h"
#include "platform/SocketLibrary.h"
#include "updater/CheckReport.h"
#include "updater/LeftoverSweep.h"
#include "xml/XmlLibrary.h"

int Program::run(int argc, const char* const* argv) {
  Console& console = Console::getStandard();
  const CommandLine commandLine = CommandLine::parse(argc, argv);
  switch (commandLine.getAction()) {
    case CommandLine::Action::ShowHelp:
      console.print("%s", CommandLine::getHelpText().c_str());
      return ExitStatus::Success;
    case CommandLine::Action::ShowVersion:
      console.print("%s", CommandLine::getVersionText().c_str());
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
  // Names in the feed are UTF-8; a Windows console shows them so only in its
  // UTF-8 code page. Put back when this goes.
  const ConsoleCodePage codePage;

  const std::string folder = commandLine.getConfigurationDirectory();
  const std::string configurationPath = commandLine.getConfigurationPath();
  if (commandLine.isCheckConfig()) {
    return ConfigurationCheck::printCheck(console, folder, configurationPath);
  }

  // The settings and their ignore names live until the process ends.
  static Settings settings;
  settings.strictExit = commandLine.isStrictExit();
  settings.configurationPath = configurationPath;
  settings.statusFile = commandLine.getStatusFile();
  if (settings.strictExit) {
    if (!ConfigurationCheck::readStrictly(console, folder, configurationPath, settings)) {
      return ExitStatus::NotConfigured;
    }
  } else if (!Configuration::readConfiguration(console, settings, configurationPath.c_str())) {
    return ExitStatus::Success;
  }
  // Two runs in one working folder would remove and rewrite each other's
  // cached feed. Held until the process ends; a folder whose file system has
  // no lock is worked in all the same.
  static FolderLock workingFolderLock;
  if (workingFolderLock.lock(".", false) == FolderLock::InUse) {
    console.report(ConsolePriority::Error,
                   "Another instance of the program is running in the working folder (%s). Give "
                   "each instance a working folder of its own.\n",
                   FileSystem::getCurrentFolder().c_str());
    if (settings.strictExit) return ExitStatus::NotConfigured;
    console.waitForKey();
    return ExitStatus::Success;
  }

  // A hang-up of the terminal ends the program with it; without a terminal
  // (a service) SIGHUP asks to read the settings again.
  ProcessSignals::install(Console::isStandardInputTerminal());
  LeftoverSweep::sweep(settings.savePath);
  Banner::print(console, settings);
  // Ready: the settings are checked and the save folder took the probe file.
  ServiceNotifier::notify("READY=1");

  ServiceReport report(console, commandLine.getStatusFile(), configurationPath);
  SettingsReload reload(console, folder, configurationPath);
  MainLoop::Hooks hooks;
  hooks.checked = [&report](const CheckReport& last, int64_t millisecondsToNext) {
    report.checked(last, millisecondsToNext);
  };
  hooks.reload = [&reload, &commandLine] {
    return reload.take(settings.strictExit, commandLine.getStatusFile());
  };
  const int code = MainLoop::run(console, settings, nullptr, hooks);
  if (ProcessSignals::isStopRequested()) ServiceNotifier::notify("STOPPING=1");
  console.finishLine();
  ProcessSignals::notifyStopped();
  return code;
}
