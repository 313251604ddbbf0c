#pragma once

// Start of the XML parser library. Start-up calls it once before the first
// XmlDocument exists; the library is never shut down, process exit ends it.

class XmlLibrary {
 public:
  // Starts the library with all defaults. Only the first call does the work;
  // later calls give its result again. False when the library refused to start.
  static bool initialize();
};
