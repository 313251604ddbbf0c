/*
 * Prints the progress and outcome of a feed check on a Console. beginCheck leaves its line open
 * and clears the counters; the first map that needs a line of its own ends it through startList.
 * endCheck chooses its summary by whether that happened.
 */
#include "updater/CheckConsole.h"

#include "platform/Console.h"
#include "updater/FeedItemRules.h"
#include "updater/PrintableText.h"

// Only the address is kept, so the console must outlive its use here or be replaced through
// setConsole.
CheckConsole::CheckConsole(Console& console) : console_(&console) {}

void CheckConsole::setConsole(Console& console) { console_ = &console; }

void CheckConsole::beginCheck() {
  console_->print("Checking RSS feed... ");
  firstNeed_ = true;
  postponedCount_ = 0;
  passedOverCount_ = 0;
}

void CheckConsole::feedFailed(const std::string& reason) {
  console_->report(ConsolePriority::Error, "Failed\nError downloading RSS feed: %s\n",
                   reason.c_str());
}

std::string CheckConsole::feedDownloadFailed(const char* errorText) {
  std::string reason = PrintableText::escape(errorText);
  // feedFailed prints its reason as given, so the error text is escaped first.
  feedFailed(reason);
  return reason;
}

void CheckConsole::redirected(const char* location) {
  console_->report(ConsolePriority::Error, "The server points to %s (a redirect is not followed)\n",
                   PrintableText::escape(location).c_str());
}

void CheckConsole::passOver(const char* title, const char* reason, bool cachedFeed) {
  // Items of a cached feed are only counted: they start no list, which leaves the total for
  // endCheck to report.
  if (cachedFeed) {
    ++passedOverCount_;
    return;
  }
  startList();
  console_->report(ConsolePriority::Warning, "%s\n",
                   FeedItemRules::describePassOver(title, reason).c_str());
}

void CheckConsole::postpone() { ++postponedCount_; }

void CheckConsole::mapNeeded() { startList(); }

void CheckConsole::mapDownloading(const char* title, int stamped, unsigned feedVersion) {
  const std::string shown = PrintableText::escape(title);
  // NoStamp and NoFile stand in place of a version, so both are ruled out before stamped is
  // printed as a number.
  if (stamped == NoStamp) {
    console_->print("Version info not found in %s, downloading again... ", shown.c_str());
  } else if (stamped == NoFile) {
    console_->print("Downloading %s... ", shown.c_str());
  } else {
    console_->print("Updating %s from version %d to version %d... ", shown.c_str(), stamped,
                    static_cast<int>(feedVersion));
  }
}

void CheckConsole::mapInstalled(bool leftAsItWas) {
  // Completes the line that mapDownloading left open.
  console_->print(leftAsItWas ? "Already up to date\n" : "Done\n");
}

std::string CheckConsole::mapFailed(const char* title, const char* errorText) {
  const std::string shown = PrintableText::escape(title);
  const std::string error = PrintableText::escape(errorText);
  console_->report(ConsolePriority::Error, "Failed\nError downloading %s: %s\n", shown.c_str(),
                   error.c_str());
  return shown + ": " + error;
}

void CheckConsole::endCheck(int skippedCount) {
  // The counts appear only when no list was started: after 2 postponed maps and one mapNeeded
  // call, neither they nor the up-to-date line is printed.
  if (firstNeed_ && (postponedCount_ != 0 || passedOverCount_ != 0)) {
    if (postponedCount_ != 0) {
      console_->report(ConsolePriority::Warning,
                       "Failed maps wait for the next feed download: %d\n", postponedCount_);
    }
    if (passedOverCount_ != 0) {
      console_->report(ConsolePriority::Warning,
                       "Maps not downloaded for their title, link or path: %d\n", passedOverCount_);
    }
  } else if (firstNeed_) {
    console_->print("All maps up to date!\n");
  }
  if (skippedCount != 0) console_->print("Skipped downloading of %d maps\n", skippedCount);
}

void CheckConsole::startList() {
  // Later calls do nothing until beginCheck sets the flag again, so a check gets one line break
  // here.
  if (!firstNeed_) return;
  console_->print("\n");
  firstNeed_ = false;
}
