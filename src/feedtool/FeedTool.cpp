/*
 * Parses the command line, starts the libraries and hands over to build() or check(), whose result
 * becomes the exit code. check() first turns its operand into a local file, downloading it when it
 * is a URL, so that FeedChecker only deals with paths. A downloaded copy is removed once the
 * problems have been collected and before they are printed.
 */
#include "feedtool/FeedTool.h"

#include <string>
#include <vector>

#include "feedtool/FeedBuilder.h"
#include "feedtool/FeedChecker.h"
#include "feedtool/FeedToolCommandLine.h"
#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/SocketLibrary.h"
#include "updater/PrintableText.h"
#include "xml/XmlLibrary.h"

namespace {

const char ToolName[] = "korvel-tessaly-feed";

int build(const FeedToolCommandLine& line) {
  FeedBuilder builder;
  const bool built = builder.build(line.getMapsFolder(), line.getBaseUrl(), line.getFeed(),
                                   FeedBuilder::timeTextOf(FileSystem::getFileClockTime()));
  // Told before the result is looked at, so files left out before a failure are listed too. They
  // do not change the exit code.
  for (const std::string& leftOut : builder.getLeftOut()) {
    consoleError("%s: left out %s\n", ToolName, leftOut.c_str());
  }
  if (!built) {
    consoleError("%s: %s\n", ToolName, builder.getErrorText().c_str());
    return FeedTool::Failure;
  }
  return FeedTool::Success;
}

bool isUrl(const std::string& text) { return text.find("://") != std::string::npos; }

int check(Console& console, const FeedToolCommandLine& line) {
  const std::string& feed = line.getFeed();
  // Stays equal to feed for a local file; a download replaces it with the name of the temporary
  // file.
  std::string feedPath = feed;
  if (isUrl(feed)) {
    // Fetched as the program fetches it, into a temporary file of its own.
    SocketFactory factory;
    HttpFetcher fetcher(&factory);
    std::string folder = FileSystem::getTemporaryFolder();
    // With no temporary folder known, the working directory is used.
    if (folder.empty()) folder = ".";
    if (!fetcher.downloadToTemporary(
            feed.c_str(), PathNames::join(folder, std::string(ToolName) + ".xml").c_str(),
            feedPath)) {
      consoleError("%s: cannot fetch %s: %s\n", ToolName,
                   PrintableText::escape(feed.c_str()).c_str(),
                   PrintableText::escape(fetcher.getErrorText()).c_str());
      return FeedTool::Failure;
    }
  } else if (!FileSystem::isReadableFile(feed.c_str())) {
    consoleError("%s: cannot read %s\n", ToolName, feed.c_str());
    return FeedTool::Failure;
  }
  const std::vector<std::string> problems = FeedChecker::check(feedPath, line.getMapsFolder());
  // The names differ only after a download, so the user's own feed file is not removed.
  if (feedPath != feed) FileSystem::removeFile(feedPath.c_str());
  const std::string shown = PrintableText::escape(feed.c_str());
  for (const std::string& problem : problems) {
    // Problems are the result of a check, not errors of the tool, so they go to standard output
    // even though the exit code is Failure.
    console.print("%s: %s\n", shown.c_str(), problem.c_str());
  }
  if (problems.empty()) console.print("%s: no problem found\n", shown.c_str());
  return problems.empty() ? FeedTool::Success : FeedTool::Failure;
}

}  // namespace

int FeedTool::run(int argc, const char* const* argv) {
  Console& console = Console::getStandard();
  const FeedToolCommandLine line = FeedToolCommandLine::parse(argc, argv);
  // Help, version and a refused command line return here, before the clock, the sockets and the
  // XML library are started, so they work even where one of those would fail.
  switch (line.getAction()) {
    case FeedToolCommandLine::Action::ShowHelp:
      console.print("%s", FeedToolCommandLine::getHelpText().c_str());
      return Success;
    case FeedToolCommandLine::Action::ShowVersion:
      console.print("%s", FeedToolCommandLine::getVersionText().c_str());
      return Success;
    case FeedToolCommandLine::Action::Refuse:
      consoleError("%s: %s\nTry '%s --help' for more information.\n", ToolName,
                   line.getErrorText().c_str(), ToolName);
      return Usage;
    case FeedToolCommandLine::Action::Build:
    case FeedToolCommandLine::Action::Check:
      break;
  }
  initClock();
  SocketLibrary::initSockets();
  // Needed before check(), as FeedChecker reads the feed with this library.
  if (!XmlLibrary::initialize()) {
    consoleError("%s: the XML library did not start\n", ToolName);
    return Failure;
  }
  // Just Build and Check get past the switch, so whatever is not Build is Check.
  return line.getAction() == FeedToolCommandLine::Action::Build ? build(line)
                                                                : check(console, line);
}
