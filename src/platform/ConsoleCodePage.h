#pragma once

// While it lives, console output is shown as UTF-8 (the text the program
// prints): a Windows console otherwise shows it in its OEM code page, and
// "Kärten" reads "KÃ¤rten". The console's own code page is put back when the
// object goes. Elsewhere terminals take the bytes as they are and nothing is
// done.

class ConsoleCodePage {
 public:
  ConsoleCodePage();
  ~ConsoleCodePage();
  ConsoleCodePage(const ConsoleCodePage&) = delete;
  ConsoleCodePage& operator=(const ConsoleCodePage&) = delete;

  // True when the output code page was changed and will be put back.
  bool isChanged() const { return previous_ != 0; }

 private:
  unsigned previous_ = 0;
};
