#pragma once

// Console output as the systemd journal reads it: each line starts with its
// priority, "<3>" (err), "<4>" (warning) or "<6>" (info), which journald takes
// off the line and files the line under.
//
// The program prints some lines in pieces, the outcome last ("Checking RSS
// feed... " then "Failed"), so a line's priority is known only when it ends:
// pieces are held until their line ends and the line is written whole with
// the most severe priority of its pieces. journald makes an entry of a line
// only once it ends anyway, so nothing shows later than it would have.

#include <cstddef>
#include <cstdio>
#include <string>

enum class ConsolePriority { Error = 3, Warning = 4, Info = 6 };

class JournalLines {
 public:
  // Adds `length` bytes of `text` at `priority` and writes every line that
  // ends in them to `out` (not owned), prefixed. Does not flush.
  void write(std::FILE* out, ConsolePriority priority, const char* text, size_t length);

  // Writes a line begun and not ended yet, ended with a line end; nothing
  // when there is none.
  void finish(std::FILE* out);

  // The part of a line held back so far.
  const std::string& getPending() const { return pending_; }

 private:
  std::string pending_;
  ConsolePriority priority_ = ConsolePriority::Info;
};
