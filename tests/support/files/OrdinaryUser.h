#pragma once

// Lets a test meet file permissions as an operator's ordinary account does.
// Root may write any file and create files in any folder, so while an
// OrdinaryUser lives a root process acts as user and group 65534 (nobody);
// any other user already is an ordinary one. POSIX only: Windows has no mode
// bits, and isAvailable() is false there.

#include <string>

class OrdinaryUser {
 public:
  OrdinaryUser();
  ~OrdinaryUser();
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  static bool isAvailable();
  // Opens `folder` to every user (mode 0777), so the ordinary user can work
  // in a test's folder that root made.
  static void openToEveryone(const std::string& folder);
};

// Reason for a skip where there is none.
constexpr const char* NoOrdinaryUserReason = "needs POSIX file permissions";
