/*
 * Examines a configuration file more closely than the plain reading and gathers what it finds as
 * problems, each marked by whether it refuses the settings. check() does the examining: a folder,
 * file or document that cannot be read ends it at once, while from the root element on it keeps
 * going. It runs Configuration::readKeys first, because the later url test looks at the settings
 * that call fills in. readStrictly() and printCheck() both rest on check() and differ in what they
 * print and in how they judge a mere warning.
 */
#include "driver/ConfigurationCheck.h"

#include <algorithm>
#include <cstring>

#include "driver/Banner.h"
#include "driver/Configuration.h"
#include "driver/ExitStatus.h"
#include "driver/Settings.h"
#include "http/HttpFetcher.h"
#include "platform/AsciiCase.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

namespace {

// Entries must stay in lower case: nearestKey() lowers only the letters of the name it is given.
// The order matters too, since an earlier key wins a tie there.
const char* const Keys[] = {
    "url", "frequency", "savepath", "fullcheckfrequency", "ignore", "downloadsperupdatemax"};
const char* const NumberKeys[] = {"frequency", "fullcheckfrequency", "downloadsperupdatemax"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts the insertions, deletions and replacements that turn one name into the other, keeping a
// single row of the table. After round i, row[j] is the distance between the first i letters of a
// and the first j of b; "uri" against "url" ends at 1.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: this cell is the deletion neighbour now and the diagonal
      // one for the next j.
      const size_t above = row[j];
      const size_t replace = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string tagOf(XmlElement* element) {
  char name[256];
  element->getTagName(name, sizeof name);
  return name;
}

std::string textOf(XmlElement* element) {
  char text[Settings::TextSize];
  element->getText(text, sizeof text);
  return text;
}

// A url the fetcher can ask: "http://" (any case) and a host.
bool isUsableUrl(const char* url) {
  char scheme[64];
  char host[256];
  char path[Settings::TextSize];
  unsigned short port = 0;
  if (!HttpFetcher::splitUrl(url, scheme, sizeof scheme, host, sizeof host, &port, path,
                             sizeof path)) {
    return false;
  }
  // The scheme must match as a whole, so "https" is refused.
  return AsciiCase::equal(scheme, "http") && host[0] != '\0';
}

}  // namespace

// "freq" goes to "frequency" by its prefix. "urls" shares only three letters with "url", too few
// to tell, and gets there by an edit distance of 1.
const char* ConfigurationCheck::nearestKey(const std::string& name) {
  // A name that begins like a key (a key cut short or run on) is that key's;
  // otherwise the fewest edits win.
  constexpr size_t TellingPrefix = 4;
  const char* nearest = Keys[0];
  size_t longestPrefix = 0;
  for (const char* key : Keys) {
    size_t prefix = 0;
    while (key[prefix] != '\0' && prefix < name.size() && lower(name[prefix]) == key[prefix]) {
      ++prefix;
    }
    // No two keys share their first four letters, so at most one can pass this test; a new key
    // that breaks this would bring the longest match into play.
    if (prefix >= TellingPrefix && prefix > longestPrefix) {
      longestPrefix = prefix;
      nearest = key;
    }
  }
  if (longestPrefix != 0) return nearest;
  size_t best = editDistance(name, nearest);
  for (const char* key : Keys) {
    const size_t distance = editDistance(name, key);
    if (distance < best) {
      best = distance;
      nearest = key;
    }
  }
  return nearest;
}

bool ConfigurationCheck::check(const std::string& folder, const std::string& path,
                               Settings& settings, std::vector<Problem>& problems) {
  // The caller's list may already hold problems; the verdict at the end counts only those added
  // from here on. An index is kept because push_back can invalidate iterators.
  const size_t first = problems.size();
  const std::string prefix = path + ": ";
  auto add = [&](const std::string& text, bool refuses) {
    problems.push_back({prefix + text, refuses});
  };
  std::vector<std::string> names;
  // The listing only proves that the folder can be read; the names are not used. An empty folder
  // means none was named, and the test is skipped.
  if (!folder.empty() && !FileSystem::listFolder(folder.c_str(), names)) {
    add("the folder " + folder + " does not exist or cannot be read", true);
    return false;
  }
  if (FileSystem::probeReadableFile(path.c_str()) < 0) {
    add("no such file, or it cannot be read", true);
    return false;
  }

  XmlDocument document(path.c_str());
  if (!document.parse()) {
    std::string text = "not well-formed XML";
    if (document.getFaultLine() != 0) {
      text = "line " + std::to_string(document.getFaultLine()) + ": " + text;
    }
    if (!document.getFaultMessage().empty()) text += " (" + document.getFaultMessage() + ")";
    add(text, true);
    return false;
  }
  XmlElement* root = document.getRootElement();
  if (root == nullptr) {
    add("no root element", true);
    return false;
  }

  // What the plain reading would refuse, in its own words.
  std::vector<std::string> faults;
  // Called without stopping at the first fault, so one pass reports them all. Its result is not
  // needed, as each fault comes back in the list.
  Configuration::readKeys(root, settings, faults);
  for (const std::string& fault : faults) add(fault, true);

  // An empty url was already reported by readKeys, as a missing or a blank tag, and is not
  // reported twice.
  if (settings.feedUrl[0] != '\0' && !isUsableUrl(settings.feedUrl)) {
    add("url '" + std::string(settings.feedUrl) + "' is not http:// followed by a host", true);
  }
  // Without the element savePath stays empty, and the probe in readKeys then tries a file directly
  // under "/". That can succeed with enough rights, so the missing key is tested on its own.
  if (root->findChild("savepath", 0) == nullptr) {
    add("no 'savepath' element: maps would go to the file-system root", true);
  }

  for (unsigned i = 0; i < root->getChildCount(); ++i) {
    const std::string tag = tagOf(root->getChild(i));
    bool known = false;
    for (const char* key : Keys) known = known || AsciiCase::equal(tag.c_str(), key);
    if (!known) {
      add("unknown element '" + tag + "' (nearest known: '" + nearestKey(tag) + "')", false);
    }
  }
  for (const char* key : Keys) {
    // Index 1 is the second occurrence, so a key given three times still yields one warning.
    if (root->findChild(key, 1) != nullptr) {
      add("'" + std::string(key) + "' given more than once: only the first one counts", false);
    }
  }
  for (const char* key : NumberKeys) {
    XmlElement* element = root->findChild(key, 0);
    unsigned value = 0;
    // Read into a local only to learn whether it parses; the settings keep what readKeys left
    // there. A missing key is no problem.
    if (element != nullptr && !element->getText(value)) {
      add("'" + std::string(key) + "' value '" + textOf(element) +
              "' is not a number from 0 to 2147483647: the default stays",
          false);
    }
  }
  XmlElement* ignore = root->findChild("ignore", 0);
  for (unsigned i = 0; ignore != nullptr && i < ignore->getChildCount(); ++i) {
    const std::string tag = tagOf(ignore->getChild(i));
    // Letter case counts here, unlike for the keys: "Map" is reported, and readKeys skips it as
    // well.
    if (tag != "map") add("'" + tag + "' in 'ignore' is not 'map' and is skipped", false);
  }
  return std::none_of(problems.begin() + static_cast<std::ptrdiff_t>(first), problems.end(),
                      [](const Problem& problem) { return problem.refuses; });
}

bool ConfigurationCheck::readStrictly(Console& console, const std::string& folder,
                                      const std::string& path, Settings& settings) {
  std::vector<Problem> problems;
  // A false result comes with at least one refusing problem, so the loop below then prints an
  // error line.
  const bool usable = check(folder, path, settings, problems);
  bool told = false;
  for (const Problem& problem : problems) {
    if (!problem.refuses) {
      console.report(ConsolePriority::Warning, "%s\n", problem.text.c_str());
    } else if (!told) {
      // One line: the first fault, as the plain reading would stop there.
      console.report(ConsolePriority::Error, "%s\n", problem.text.c_str());
      told = true;
    }
  }
  return usable;
}

int ConfigurationCheck::printCheck(Console& console, const std::string& folder,
                                   const std::string& path) {
  Settings settings;
  std::vector<Problem> problems;
  // The result is dropped because the exit code depends on any problem at all: a lone warning
  // gives NotConfigured here, while readStrictly() would accept the file. If check() ends early,
  // the banner shows the defaults.
  check(folder, path, settings, problems);
  console.print("Settings from %s:\n", path.c_str());
  Banner::print(console, settings);
  for (const char* name : settings.getIgnoreList()) console.print("Ignoring map: %s\n", name);
  for (const Problem& problem : problems) {
    console.report(problem.refuses ? ConsolePriority::Error : ConsolePriority::Warning, "%s\n",
                   problem.text.c_str());
  }
  if (problems.empty()) {
    console.print("Settings OK\n");
    return ExitStatus::Success;
  }
  console.report(ConsolePriority::Error, "%u problem%s found\n",
                 static_cast<unsigned>(problems.size()), problems.size() == 1 ? "" : "s");
  return ExitStatus::NotConfigured;
}
