/*
 * Holds one entry per map name, a version and a digest, in memory between load() and save().
 * versionFor() and remember() change only that memory, so their results last only once save() has
 * run. load() starts from an empty set and stops at the first line out of form. The entries are
 * sorted by name, so the same entries always give the same file.
 */
#include "feedtool/FeedVersions.h"

#include <cstdio>
#include <string>

#include "feedtool/ReplacedFile.h"
#include "platform/FileSystem.h"

namespace {

const char FormLine[] = "korvel-tessaly-feed versions 1";
constexpr unsigned MaxVersion = 2147483647;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool FeedVersions::load(const std::string& path) {
  entries_.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return !FileSystem::isReadableFile(path.c_str());
  std::string content;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, count);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  if (!read) return false;

  size_t at = content.find('\n');
  if (at == std::string::npos || content.compare(0, at, FormLine) != 0) return false;
  for (++at; at < content.size();) {
    const size_t end = content.find('\n', at);
    // A last line without its line end is refused, as a file cut short would have one.
    if (end == std::string::npos) return false;
    const std::string line = content.substr(at, end - at);
    at = end + 1;
    // VERSION, a blank, 64 hex digits, a blank, the name.
    size_t digits = 0;
    unsigned long long version = 0;
    // Ten digits at most fit the 64-bit number, so the range can be tested after the loop; an
    // eleventh digit fails the test for a blank.
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 10) {
      version = version * 10 + static_cast<unsigned>(line[digits] - '0');
      ++digits;
    }
    // The length is tested before the two blanks are indexed. With version 7, the blanks stand at
    // 1 and 66 and the name starts at 67, so 68 characters are the least: an empty name is
    // refused.
    if (digits == 0 || version > MaxVersion || line.size() < digits + 67 || line[digits] != ' ' ||
        line[digits + 65] != ' ') {
      return false;
    }
    const std::string hex = line.substr(digits + 1, 64);
    for (char c : hex) {
      if (!isHexDigit(c)) return false;
    }
    // When a name occurs twice, the later line wins.
    entries_[line.substr(digits + 66)] = Entry{static_cast<unsigned>(version), hex};
  }
  return true;
}

unsigned FeedVersions::versionFor(const std::string& name, const std::string& sha256Hex) {
  auto found = entries_.find(name);
  if (found == entries_.end()) {
    entries_[name] = Entry{1, sha256Hex};
    return 1;
  }
  Entry& entry = found->second;
  if (entry.sha256Hex != sha256Hex) {
    // At MaxVersion the number stays where it is, but the new digest is still kept.
    if (entry.version < MaxVersion) ++entry.version;
    entry.sha256Hex = sha256Hex;
  }
  return entry.version;
}

void FeedVersions::remember(const std::string& name, const std::string& sha256Hex,
                            unsigned version) {
  entries_[name] = Entry{version, sha256Hex};
}

bool FeedVersions::save(const std::string& path) const {
  std::string content = std::string(FormLine) + "\n";
  for (const auto& named : entries_) {
    content += std::to_string(named.second.version) + " " + named.second.sha256Hex + " " +
               named.first + "\n";
  }
  return ReplacedFile::write(path, content);
}
