#pragma once

// The command line of the feed host's tool:
//   korvel-tessaly-feed build MAPS_FOLDER BASE_URL [-o FEED]
//   korvel-tessaly-feed check FEED_FILE_OR_URL [--maps FOLDER]
//   korvel-tessaly-feed --help | --version
// Options GNU style ("--output=FEED", "--output FEED", "-o FEED", "-oFEED";
// "--" ends the options); --help and --version end the reading where they
// stand.

#include <string>

class FeedToolCommandLine {
 public:
  enum class Action { Build, Check, ShowHelp, ShowVersion, Refuse };

  // Reads argv[1] to argv[argc - 1]. Prints nothing.
  static FeedToolCommandLine parse(int argc, const char* const* argv);

  Action getAction() const { return action_; }
  // build: the folder, the base URL and the feed file (default: feed.xml in
  // the folder). check: the feed (a file or a URL) and the maps' folder
  // (empty: none).
  const std::string& getMapsFolder() const { return mapsFolder_; }
  const std::string& getBaseUrl() const { return baseUrl_; }
  const std::string& getFeed() const { return feed_; }

  // What is wrong when the action is Refuse.
  const std::string& getErrorText() const { return errorText_; }

  static std::string getHelpText();
  static std::string getVersionText();

 private:
  Action action_ = Action::Refuse;
  std::string mapsFolder_;
  std::string baseUrl_;
  std::string feed_;
  std::string errorText_;
};
