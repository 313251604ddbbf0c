#pragma once

// Texts that came from a peer (feed titles, a server's reason phrase, error
// texts that quote them) made safe to print on the operator's console: no
// control character reaches it raw, so a text can neither forge a line nor
// send the terminal a command.

#include <string>

class PrintableText {
 public:
  // `text` with every control character written as an escape: C0 controls and
  // DEL as \xHH, the C1 controls U+0080 to U+009F (UTF-8) as \u00HH, and any
  // byte that is not part of a well-formed UTF-8 sequence as \xHH (a lone C1
  // byte is a control to an 8-bit terminal). Everything else is kept.
  static std::string escape(const char* text);

  // True when `text` holds a control character that escape() would rewrite.
  static bool hasControl(const char* text);
};
