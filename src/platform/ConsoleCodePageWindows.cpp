#include "platform/ConsoleCodePage.h"

#include <windows.h>

ConsoleCodePage::ConsoleCodePage() {
  // Without a console (output to a file or a pipe) there is no code page.
  const UINT current = GetConsoleOutputCP();
  if (current == 0 || current == CP_UTF8) return;
  if (SetConsoleOutputCP(CP_UTF8)) previous_ = current;
}

ConsoleCodePage::~ConsoleCodePage() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}
