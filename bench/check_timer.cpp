// Times feed checks inside one process, which is the only way to see a later
// check: the binary with frequency 0 checks once and exits.
//
//   check_timer FEED_URL SAVE_PATH ROUNDS IGNORE_FILE...
//
// One updater per IGNORE_FILE (one name a line; "-" for none), all on the same
// feed and save folder. Each updater makes its first check, then ROUNDS
// rounds follow in which every updater makes one later check, in the order
// given, so the variants are measured side by side. The injected clock moves
// a full interval before every check, so each call checks. "autoupdate.xml"
// goes to the working directory.
//
// Prints one line per check: "first U SECONDS" or "later U ROUND SECONDS",
// U being the updater's index. Every check must find nothing to do: a check
// that downloads or fails measures something else, so the program then stops
// with exit code 1 and prints what the check said.
//
//   check_timer --stat LIST_FILE ROUNDS
//
// The anchor of an unchanged map: stat() of every path in LIST_FILE (one a
// line), ROUNDS times; prints "stat ROUND SECONDS" per round.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/Console.h"
#include "support/clocks/ManualClock.h"
#include "updater/FeedUpdater.h"
#include "xml/XmlLibrary.h"

namespace {

const char ExpectedOutput[] = "Checking RSS feed... All maps up to date!\n";

struct Variant {
  std::vector<std::string> names;
  std::vector<const char*> ignoreList;
  std::unique_ptr<FeedUpdater> updater;
};

bool readNames(const char* path, std::vector<std::string>* names) {
  if (std::string(path) == "-") return true;
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) names->push_back(line);
  }
  return true;
}

// Console output of the check just made, from `console`, which collects all.
std::string takeOutput(FILE* console, long* taken) {
  std::fflush(console);
  std::fseek(console, 0, SEEK_END);
  const long end = std::ftell(console);
  std::string text(static_cast<size_t>(end - *taken), '\0');
  std::fseek(console, *taken, SEEK_SET);
  text.resize(std::fread(&text[0], 1, text.size(), console));
  *taken = end;
  return text;
}

int timeStats(const char* listPath, int rounds) {
  std::vector<std::string> paths;
  if (!readNames(listPath, &paths)) return 2;
  for (int round = 1; round <= rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
      struct stat status;
      if (stat(path.c_str(), &status) != 0) {
        std::fprintf(stderr, "cannot stat %s\n", path.c_str());
        return 1;
      }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("stat %d %.6f\n", round, elapsed.count());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--stat") return timeStats(argv[2], std::atoi(argv[3]));
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FEED_URL SAVE_PATH ROUNDS IGNORE_FILE...\n", argv[0]);
    return 2;
  }
  const char* feedUrl = argv[1];
  const char* savePath = argv[2];
  const int rounds = std::atoi(argv[3]);
  if (!XmlLibrary::initialize()) return 1;

  std::vector<Variant> variants(static_cast<size_t>(argc - 4));
  for (size_t i = 0; i < variants.size(); ++i) {
    Variant& variant = variants[i];
    if (!readNames(argv[4 + i], &variant.names)) {
      std::fprintf(stderr, "cannot read %s\n", argv[4 + i]);
      return 2;
    }
    for (const std::string& name : variant.names) variant.ignoreList.push_back(name.c_str());
  }

  ManualClock clock;
  FILE* console = std::tmpfile();
  if (console == nullptr) return 1;
  Console checkConsole(console, ConsoleJournal::NotJournal);
  long taken = 0;
  int64_t now = 0;

  for (Variant& variant : variants) {
    variant.updater =
        std::make_unique<FeedUpdater>(60, 10, feedUrl, savePath, variant.ignoreList, 0);
    variant.updater->setClock(&clock);
    variant.updater->setConsole(&checkConsole);
  }
  auto check = [&](size_t index) -> double {
    now += 60001;
    clock.setMilliseconds(now);
    const auto start = std::chrono::steady_clock::now();
    variants[index].updater->checkFeed();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const std::string output = takeOutput(console, &taken);
    if (output != ExpectedOutput) {
      std::fprintf(stderr, "updater %zu: unexpected output:\n%s\n", index, output.c_str());
      return -1;
    }
    return elapsed.count();
  };

  for (size_t i = 0; i < variants.size(); ++i) {
    const double seconds = check(i);
    if (seconds < 0) return 1;
    std::printf("first %zu %.6f\n", i, seconds);
  }
  for (int round = 1; round <= rounds; ++round) {
    for (size_t i = 0; i < variants.size(); ++i) {
      const double seconds = check(i);
      if (seconds < 0) return 1;
      std::printf("later %zu %d %.6f\n", i, round, seconds);
    }
  }
  std::fflush(stdout);
  std::fclose(console);
  return 0;
}
