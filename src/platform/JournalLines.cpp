/*
 * Splits incoming text at line ends, carrying the unfinished tail and its most severe priority
 * from one write call to the next until a newline or finish releases them.
 */
#include "platform/JournalLines.h"

namespace {

bool isMoreSevere(ConsolePriority a, ConsolePriority b) {
  // Lower numbers are more severe: Error (3) outranks Info (6).
  return static_cast<int>(a) < static_cast<int>(b);
}

void writeLine(std::FILE* out, ConsolePriority priority, const std::string& line) {
  std::fprintf(out, "<%d>", static_cast<int>(priority));
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
}

}  // namespace

void JournalLines::write(std::FILE* out, ConsolePriority priority, const char* text,
                         size_t length) {
  size_t start = 0;
  while (start < length) {
    // Applied per line, because the reset below falls back to Info: an Error piece "a\nb" marks
    // both lines.
    if (isMoreSevere(priority, priority_)) priority_ = priority;
    size_t end = start;
    while (end < length && text[end] != '\n') ++end;
    pending_.append(text + start, end - start);
    if (end == length) return;
    writeLine(out, priority_, pending_);
    pending_.clear();
    priority_ = ConsolePriority::Info;
    start = end + 1;
  }
}

void JournalLines::finish(std::FILE* out) {
  if (pending_.empty()) return;
  writeLine(out, priority_, pending_);
  pending_.clear();
  priority_ = ConsolePriority::Info;
}
