#pragma once

// The feed host's tool, korvel-tessaly-feed: reads its command line
// (FeedToolCommandLine) and builds a feed (FeedBuilder) or checks one
// (FeedChecker). Results go to standard output, files left out of a feed and
// failures to standard error.

class FeedTool {
 public:
  // Exit codes.
  static constexpr int Success = 0;
  static constexpr int Failure = 1;  // also: check found a problem
  static constexpr int Usage = 2;

  // Runs the tool; returns its exit code.
  static int run(int argc, const char* const* argv);
};
