#pragma once

// What a feed item must be for its map to be fetched, and the reason texts
// that tell why one is not: the program's check and the feed host's tool
// (korvel-tessaly-feed check) both ask here, so the two cannot drift apart.
//
// A title must name a file inside the save folder, be no longer than
// FeedLimits allow and hold no control character; nor may the map path (save
// path, '/', title) be longer; an item about to be fetched needs a link that
// fits, well-formed sha256 and size when it has them, and a map path that
// names none of the program's own files. A cut title or link would name
// another file, so a text that does not fit is refused, never cut.

#include <cstddef>
#include <string>
#include <vector>

#include "updater/FeedItems.h"
#include "updater/FeedLimits.h"

class FeedItemRules {
 public:
  // The reasons, as "Not downloading NAME: REASON" tells them.
  static constexpr const char* TitleTooLong = "title too long";
  static constexpr const char* TitleNotAFile = "title names no file in the save folder";
  static constexpr const char* TitleHasControl = "title holds a control character";
  static constexpr const char* TitleHidesDirection =
      "title holds a character that hides its direction";
  static constexpr const char* PathTooLong = "path too long";
  static constexpr const char* LinkTooLong = "link too long";
  static constexpr const char* TitleNamesOwnFile = "title names a file of this program";
  static constexpr const char* Sha256Malformed = "sha256 is not 64 hex digits";
  static constexpr const char* SizeMalformed = "size is not a whole number of bytes";
  // Not a reason to pass an item over (it counts as version 0), but a fault
  // of the feed that the host's tool tells.
  static constexpr const char* VersionNotNumber = "version is not a number";

  // The console line for an item passed over for `reason`: "Not downloading
  // NAME: REASON", NAME escaped (PrintableText), or the line of an item
  // without a title. Without a line end.
  static std::string describePassOver(const char* title, const char* reason);

  // The reason the title of `length` bytes cannot name a map, or null.
  static const char* checkTitle(const char* title, size_t length);

  // The reason the map path of a title of `titleLength` bytes in a save
  // folder of `savePathLength` bytes cannot be made, or null.
  static const char* checkMapPath(size_t savePathLength, size_t titleLength);

  // The map path of `title` (`titleLength` bytes) in the save folder
  // `savePath`: the save path, a slash and the title, on every platform.
  // Only for a title and save path that checkTitle and checkMapPath accept.
  static void makeMapPath(const std::string& savePath, const char* title, size_t titleLength,
                          char (&mapPath)[FeedLimits::MaxMapPathBytes + 1]);

  // The reason `item` cannot be fetched for its link, sha256 or size, or null.
  static const char* checkFetch(const FeedItems::Item& item);

  // The reason no download may write `mapPath`, or null: it names one of the
  // program's own files (namesOwnFile for the save folder `savePath`, or
  // namesFileAt for one of `otherOwnFiles`).
  static const char* checkTarget(const char* mapPath, const std::string& savePath,
                                 const std::vector<std::string>& otherOwnFiles);

  // True when `title` names a file inside the folder it is put in: not empty,
  // not rooted (a separator first, or a drive name such as "C:"), and no empty
  // or dot component ("..", ".", "a//b", a trailing separator); the slash and
  // the backslash both separate, since a Windows server takes either.
  static bool isSafeMapTitle(const char* title);

  // True when `mapPath` names one of the program's own files (ProgramFiles):
  // the configuration and the cached feed in the working folder, or one of
  // the probe's names in the save folder, whatever the save path `savePath`
  // and however the title spells it (another ASCII letter case, a symbolic
  // link on the way).
  static bool namesOwnFile(const char* mapPath, const std::string& savePath);

  // True when `mapPath` names the file at `ownPath` (another file of the
  // program's, such as the configuration named on the command line), as
  // namesOwnFile tells it.
  static bool namesFileAt(const char* mapPath, const std::string& ownPath);

  // True when `name` is one of the program's own file names in any ASCII
  // letter case (ProgramFiles::isOwnFileName): a title a save folder may
  // refuse, whatever its place.
  static bool isOwnFileName(const char* name);

  // The last component of a title, in ASCII lower case: the form in which
  // listed names are compared with the names of leftover temporary files.
  static std::string listedName(const char* title);
};
