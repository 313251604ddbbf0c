#pragma once

// How a path on this machine splits into its folder and its name, and how the
// two are joined again: the one place that knows the separators. POSIX
// separates with '/' only (a backslash is a letter of a name there); Windows
// takes '/' and '\\' alike. A name that comes from outside and must mean the
// same on every platform (a feed's title) is split with isAnySeparator.
//
// The program itself writes '/' when it joins: Windows takes it too.

#include <cstddef>
#include <string>

class PathNames {
 public:
  // The separator join() writes.
  static constexpr char Separator = '/';

  // True when `c` separates the parts of a path on this platform.
  static bool isSeparator(char c);

  // True when `c` separates the parts of a path on any platform the program
  // runs on ('/' and '\\').
  static bool isAnySeparator(char c) { return c == '/' || c == '\\'; }

  // Where the name in `path` begins: just past its last separator, 0 when it
  // has none.
  static size_t nameStart(const char* path);
  static size_t nameStart(const std::string& path) { return nameStart(path.c_str()); }

  // The last part of `path`: all of it when it has no separator, empty when
  // it ends in one.
  static std::string nameOf(const std::string& path);

  // The folder `path` is in: the text before its last separator, "/" when that
  // separator is the first character, "." when there is none.
  static std::string folderOf(const std::string& path);

  // `name` in `folder`: the two with a '/' between them unless `folder`
  // already ends in a separator. An empty folder is the root, as an empty
  // save path is ("/name").
  static std::string join(const std::string& folder, const std::string& name);
};
