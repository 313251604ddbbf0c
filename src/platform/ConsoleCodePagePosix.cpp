#include "platform/ConsoleCodePage.h"

// Terminals here show the bytes as they come.
ConsoleCodePage::ConsoleCodePage() = default;

ConsoleCodePage::~ConsoleCodePage() = default;
