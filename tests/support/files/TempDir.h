#pragma once

// A fresh temporary folder for one test, removed with everything in it when
// the object goes.

#include <string>

class TempDir {
 public:
  TempDir();
  // The fresh folder inside `base`, which is made when missing.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

  // Writes `content` to file(name), creating or replacing it.
  void write(const std::string& name, const std::string& content) const;
  // Whole content of file(name); empty when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names of the entries in the folder (or in its subfolder `sub`), sorted,
  // one a line.
  std::string listing(const std::string& sub = "") const;

 private:
  std::string path_;
};

// Whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
