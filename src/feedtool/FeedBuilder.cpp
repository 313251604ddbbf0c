/*
 * Lists a folder, tests each name and file against the feed's rules, and writes one XML item per
 * file that passes. Items are collected in memory, so a failure while listing or loading versions
 * leaves the files on disk as they were. The versions are loaded before the first item and saved
 * after the last, just before the feed itself. A file that fails a rule is noted in leftOut_ and
 * the build goes on; only folder, state file and write errors end it.
 */
#include "feedtool/FeedBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "feedtool/FeedVersions.h"
#include "feedtool/FileDigest.h"
#include "feedtool/ReplacedFile.h"
#include "http/BodyCheck.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/TempFiles.h"
#include "updater/FeedItemRules.h"
#include "updater/FeedLimits.h"
#include "updater/MapStampReader.h"
#include "updater/PrintableText.h"

namespace {

const char NotAFileText[] = "not a regular file that can be read";
const char UnreadableText[] = "cannot be read";

// Enough for element content, where the title, link and time go. Quotes are not escaped, so the
// result does not fit an attribute value.
std::string escapeXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

bool isKeptInLink(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
  // first.
  return c != '\0' && std::strchr("-._~!$&'()*+,;=:@", c) != nullptr;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, and the
  // calendar repeats every 400 years, or 146097 days. Day 0 of 1970 becomes 719468: era 4, day
  // 135080 of it, year 369, day 306 of that year, shifted month 10, which gives 1970-01-01.
  days += 719468;
  // Division truncates toward zero, so negative days are first lowered by 146096 to round down;
  // dayOfEra then stays within 0 to 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // 0 stands for March and 11 for February. January and February belong to the next civil year,
  // hence the 1 added to the year below.
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

std::string FeedBuilder::statePathOf(const std::string& feedPath) { return feedPath + ".state"; }

std::string FeedBuilder::linkOf(const std::string& baseUrl, const std::string& name) {
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string link = baseUrl;
  if (link.empty() || !PathNames::isAnySeparator(link.back())) link += '/';
  for (char c : name) {
    // As a signed char, a byte above 0x7F would be negative and index hexDigits out of range. A
    // space, 0x20, becomes %20, and a percent sign in the name becomes %25, so it cannot be taken
    // for an escape.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (isKeptInLink(byte)) {
      link += c;
    } else {
      link += '%';
      link += hexDigits[byte >> 4];
      link += hexDigits[byte & 0x0F];
    }
  }
  return link;
}

std::string FeedBuilder::timeTextOf(int64_t nanoseconds) {
  // Rounds down, also before 1970: -1 nanosecond gives second -1, which the step below turns into
  // day -1, second 86399, printed as 1969-12-31 23:59:59.
  const int64_t seconds = nanoseconds / 1000000000 - (nanoseconds % 1000000000 < 0 ? 1 : 0);
  int64_t days = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  int64_t year;
  unsigned month, day;
  civilFromDays(days, &year, &month, &day);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(year),
                month, day, static_cast<unsigned>(secondOfDay / 3600),
                static_cast<unsigned>(secondOfDay / 60 % 60),
                static_cast<unsigned>(secondOfDay % 60));
  return text;
}

bool FeedBuilder::build(const std::string& mapsFolder, const std::string& baseUrl,
                        const std::string& feedPath, const std::string& timeText) {
  errorText_.clear();
  leftOut_.clear();
  std::vector<std::string> names;
  if (!FileSystem::listFolder(mapsFolder.c_str(), names)) {
    errorText_ = "cannot read the folder " + mapsFolder;
    return false;
  }
  // Sorting makes the item order independent of the order in which the folder is listed.
  std::sort(names.begin(), names.end());

  const std::string statePath = statePathOf(feedPath);
  FeedVersions versions;
  // A state file that cannot be loaded ends the build, as going on would save over the versions it
  // holds.
  if (!versions.load(statePath)) {
    errorText_ = "cannot read the versions in " + statePath;
    return false;
  }
  // The feed and its state file are the tool's own when they lie in the
  // folder, and so are their temporary files.
  const bool ownFolder =
      FileSystem::isSameFile(PathNames::folderOf(feedPath).c_str(), mapsFolder.c_str());
  const std::string feedName = PathNames::nameOf(feedPath);
  const std::string stateName = PathNames::nameOf(statePath);

  MapStampReader stampReader;
  std::string items;
  for (const std::string& name : names) {
    if (ownFolder &&
        (name == feedName || name == stateName || TempFiles::isTempNameOf(name, feedName) ||
         TempFiles::isTempNameOf(name, stateName))) {
      continue;
    }
    const std::string path = PathNames::join(mapsFolder, name);
    // The first reason found wins, and each later test runs only while there is none. So a file is
    // opened for its digest only after its name, link and type have passed, and digest and size
    // are used only when they were filled.
    const char* reason = FeedItemRules::checkTitle(name.c_str(), name.size());
    if (reason == nullptr && FeedItemRules::isOwnFileName(name.c_str())) {
      reason = FeedItemRules::TitleNamesOwnFile;
    }
    const std::string link = linkOf(baseUrl, name);
    // Measured after escaping, where one byte of the name can take three characters, so a short
    // name may still give too long a link.
    if (reason == nullptr && link.size() > static_cast<size_t>(FeedLimits::MaxLinkBytes)) {
      reason = FeedItemRules::LinkTooLong;
    }
    if (reason == nullptr && !FileSystem::isReadableFile(path.c_str())) reason = NotAFileText;
    unsigned char digest[BodyCheck::DigestSize];
    uint64_t size = 0;
    if (reason == nullptr && !FileDigest::compute(path.c_str(), digest, &size)) {
      reason = UnreadableText;
    }
    if (reason != nullptr) {
      leftOut_.push_back(PrintableText::escape(name.c_str()) + ": " + reason);
      continue;
    }
    const std::string hex = BodyCheck::toHex(digest);
    const int stamp = stampReader.readMapVersion(path.c_str());
    unsigned version;
    // A stamp in the map, 0 included, takes precedence and is passed on to the kept versions; a
    // negative result means there is none to use.
    if (stamp >= 0) {
      version = static_cast<unsigned>(stamp);
      versions.remember(name, hex, version);
    } else {
      version = versions.versionFor(name, hex);
    }
    // The link needs XML escaping too, since linkOf() leaves & as it is.
    items += "    <item>\n      <title>" + escapeXml(name) + "</title>\n      <link>" +
             escapeXml(link) + "</link>\n      <version>" + std::to_string(version) +
             "</version>\n      <sha256>" + hex + "</sha256>\n      <size>" + std::to_string(size) +
             "</size>\n    </item>\n";
  }

  const std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n"
      "  <channel>\n    <time>" +
      escapeXml(timeText) + "</time>\n" + items + "  </channel>\n</rss>\n";
  // The versions first: a feed is never served with versions not kept.
  if (!versions.save(statePath)) {
    errorText_ = "cannot write " + statePath;
    return false;
  }
  // When this write fails, the state file has already been replaced.
  if (!ReplacedFile::write(feedPath, feed)) {
    errorText_ = "cannot write " + feedPath;
    return false;
  }
  return true;
}
