#include "platform/HostResolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Implementation notes. getaddrinfo blocks without a limit of its own that we
// control, and neither a thread (which would stay behind, blocked) nor
// getaddrinfo_a (whose helper thread cannot be cancelled mid-lookup) can be
// ended at a time limit. A child process can: it does the lookup and writes
// the answer into a pipe; the parent waits for the pipe with the limit, then
// kills the child if need be and always reaps it. The program is
// single-threaded, so the child may call anything. A fork costs well under a
// millisecond beside the network round trip of a real lookup.

namespace {

bool systemLookup(const char* host, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  if (list->ai_family == AF_INET && list->ai_addr != nullptr) {
    sockaddr_in first;
    std::memcpy(&first, list->ai_addr, sizeof first);
    *address = first.sin_addr.s_addr;
    found = true;
  }
  ::freeaddrinfo(list);
  return found;
}

HostResolver::Lookup lookup = systemLookup;

int64_t monotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The answer of the child: a found flag and the address.
struct Answer {
  unsigned char found;
  uint32_t address;
};

enum class Reading { Answered, Died, TimedOut };

// Reads the child's whole answer from `pipe` by `deadline` (-1: no limit).
Reading readAnswer(int pipe, int64_t deadline, Answer* answer) {
  char* into = reinterpret_cast<char*>(answer);
  size_t have = 0;
  while (have < sizeof *answer) {
    int wait = -1;
    if (deadline >= 0) {
      int64_t left = deadline - monotonicMilliseconds();
      if (left <= 0) return Reading::TimedOut;
      wait = static_cast<int>(left);
    }
    pollfd entry{};
    entry.fd = pipe;
    entry.events = POLLIN;
    int ready = ::poll(&entry, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Reading::TimedOut;
    if (ready < 0) return Reading::Died;
    ssize_t count = ::read(pipe, into + have, sizeof *answer - have);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Reading::Died;  // closed without a whole answer
    have += static_cast<size_t>(count);
  }
  return Reading::Answered;
}

// Without a child (no process or pipe to be had, as under a strict memory
// limit) the lookup runs here, unbounded: better late than not at all.
HostResolver::Result lookInPlace(const char* host, uint32_t* address) {
  return lookup(host, address) ? HostResolver::Result::Found : HostResolver::Result::NotFound;
}

}  // namespace

HostResolver::Result HostResolver::resolveIpv4(const char* host, uint32_t* address,
                                               int timeoutMilliseconds) {
  in_addr numeric{};
  if (::inet_pton(AF_INET, host, &numeric) == 1) {
    *address = numeric.s_addr;
    return Result::Found;
  }
  const int64_t deadline =
      timeoutMilliseconds < 0 ? -1 : monotonicMilliseconds() + timeoutMilliseconds;
  int ends[2];
  if (::pipe(ends) != 0) return lookInPlace(host, address);
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return lookInPlace(host, address);
  }
  if (child == 0) {
    ::close(ends[0]);
    Answer answer{};
    answer.found = lookup(host, &answer.address) ? 1 : 0;
    ssize_t written = ::write(ends[1], &answer, sizeof answer);
    ::_exit(written == static_cast<ssize_t>(sizeof answer) ? 0 : 1);
  }
  ::close(ends[1]);
  Answer answer{};
  const Reading reading = readAnswer(ends[0], deadline, &answer);
  if (reading != Reading::Answered) ::kill(child, SIGKILL);
  ::close(ends[0]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (reading == Reading::TimedOut) return Result::TimedOut;
  if (reading == Reading::Died || answer.found == 0) return Result::NotFound;
  *address = answer.address;
  return Result::Found;
}

void HostResolver::setLookup(Lookup replacement) {
  lookup = replacement != nullptr ? replacement : systemLookup;
}
