/*
 * Makes a randomly named folder, resolves names against it for small file helpers, and deletes the
 * whole tree on destruction. Names are joined to the folder as they are, so a file in a subfolder
 * needs that subfolder made first.
 */
#include "support/files/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& folder) {
  // create_directory is exclusive: a name someone else took is passed over.
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // Both ends are inclusive: the array has 37 bytes with its final NUL, so 37 - 2 = 35 is the last
  // letter's index.
  std::uniform_int_distribution<size_t> letter(0, sizeof Letters - 2);
  const std::filesystem::path base = folder;
  std::error_code ignored;
  // A failure here needs no check of its own: each attempt below then fails too, and the
  // constructor throws.
  std::filesystem::create_directories(base, ignored);
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = "korvel-test-";
    for (int i = 0; i < 8; ++i) name += Letters[letter(random)];
    std::error_code error;
    // False without an error when the name already exists, so the loop draws another.
    if (std::filesystem::create_directory(base / name, error)) path_ = (base / name).string();
  }
  if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form, because a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

void TempDir::write(const std::string& name, const std::string& content) const {
  writeFile(file(name), content);
}

std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::string TempDir::listing(const std::string& sub) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? path_ : file(sub))) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order; sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  std::string result;
  for (const auto& name : names) result += name + "\n";
  return result;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that did not open inserts nothing, which leaves the result empty.
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}
