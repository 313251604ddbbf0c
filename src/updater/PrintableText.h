#pragma once

// Texts that came from a peer (feed titles, a server's reason phrase, error
// texts that quote them) made safe to print on the operator's console: no
// control character reaches it raw, so a text can neither forge a line nor
// send the terminal a command, and no character that changes the direction of
// what follows or shows as nothing, so a line or a file name cannot read other
// than it is.

#include <string>

class PrintableText {
 public:
  // `text` with every control character written as an escape: C0 controls and
  // DEL as \xHH, the C1 controls U+0080 to U+009F (UTF-8) as \u00HH, and any
  // byte that is not part of a well-formed UTF-8 sequence as \xHH (a lone C1
  // byte is a control to an 8-bit terminal), and each character that
  // isHidingDirection() names as \uHHHH (\u202E). Everything else is kept.
  static std::string escape(const char* text);

  // True when `text` holds a control character that escape() would rewrite.
  static bool hasControl(const char* text);

  // True when `text` holds a character that hides the direction or the
  // extent of what it shows: the bidirectional embeddings, overrides and
  // isolates (U+202A to U+202E, U+2066 to U+2069), the line and paragraph
  // separators (U+2028, U+2029), the zero-width characters and direction
  // marks (U+200B to U+200F) and U+FEFF.
  static bool hasHiddenDirection(const char* text);
};
