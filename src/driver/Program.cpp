#include "driver/Program.h"

#include "driver/Banner.h"
#include "driver/Configuration.h"
#include "driver/MainLoop.h"
#include "driver/Settings.h"
#include "platform/Clock.h"
#include "platform/SocketLibrary.h"
#include "xml/XmlLibrary.h"

int Program::run() {
  initClock();
  // Neither outcome stops start-up: a library that did not start shows up as
  // failed connections and parses later, with their own messages.
  SocketLibrary::initSockets();
  XmlLibrary::initialize();

  // The settings and their ignore names live until the process ends.
  static Settings settings;
  if (!Configuration::readConfiguration(settings)) return 0;
  Banner::print(settings);
  return MainLoop::run(settings);
}
