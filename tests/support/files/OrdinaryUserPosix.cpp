#include "support/files/OrdinaryUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr uid_t Nobody = 65534;

bool switched = false;

}  // namespace

OrdinaryUser::OrdinaryUser() {
  if (geteuid() != 0) return;
  // Group first: once the user is nobody, the group can no longer change.
  if (setegid(Nobody) != 0 || seteuid(Nobody) != 0) std::abort();
  switched = true;
}

OrdinaryUser::~OrdinaryUser() {
  if (!switched) return;
  if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
  switched = false;
}

bool OrdinaryUser::isAvailable() { return true; }

void OrdinaryUser::openToEveryone(const std::string& folder) { chmod(folder.c_str(), 0777); }
