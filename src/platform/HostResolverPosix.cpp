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
#include <cstdint>
#include <cstring>

#include "platform/ProcessSignals.h"

// Implementation notes. getaddrinfo blocks without a limit of its own that we
// control, and neither a thread (which would stay behind, blocked) nor
// getaddrinfo_a (whose helper thread cannot be cancelled mid-lookup) can be
// ended at a time limit. A child process can: it does the lookup and writes
// the answer into a pipe; the parent waits for the pipe with the limit, then
// kills the child if need be and always reaps it. The program is
// single-threaded, so the child may call anything. A fork costs well under a
// millisecond beside the network round trip of a real lookup.

namespace {

bool systemLookup(const char* host, std::vector<IpAddress>* addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  const size_t before = addresses->size();
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    if (entry->ai_family == AF_INET) {
      sockaddr_in address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      unsigned char bytes[4];
      std::memcpy(bytes, &address.sin_addr, sizeof bytes);
      addresses->push_back(IpAddress::ipv4(bytes));
    } else if (entry->ai_family == AF_INET6) {
      sockaddr_in6 address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      unsigned char bytes[16];
      std::memcpy(bytes, &address.sin6_addr, sizeof bytes);
      addresses->push_back(IpAddress::ipv6(bytes));
    }
  }
  ::freeaddrinfo(list);
  return addresses->size() > before;
}

int64_t monotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The answer of the child: how many addresses, and each one's family (4 or
// 6) and bytes. Well under PIPE_BUF, so it is written in one piece.
struct Answer {
  unsigned char count;
  unsigned char families[HostResolver::MaxAddresses];
  unsigned char bytes[HostResolver::MaxAddresses][16];
};

void keepFirst(std::vector<IpAddress>* addresses) {
  if (addresses->size() > HostResolver::MaxAddresses) addresses->resize(HostResolver::MaxAddresses);
}

enum class Reading { Answered, Died, TimedOut };

// Reads the child's whole answer from `pipe` by `deadline` (-1: no limit).
// A stop asked meanwhile ends the wait as if the child had died.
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
    if (ProcessSignals::isStopRequested()) return Reading::Died;
    // A negative descriptor (no handlers installed) is left out by poll().
    pollfd entries[2] = {{pipe, POLLIN, 0}, {ProcessSignals::getStopDescriptor(), POLLIN, 0}};
    int ready = ::poll(entries, 2, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ProcessSignals::isStopRequested()) return Reading::Died;
    if (ready == 0) return Reading::TimedOut;
    if (ready < 0) return Reading::Died;
    if (entries[0].revents == 0) continue;
    ssize_t count = ::read(pipe, into + have, sizeof *answer - have);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Reading::Died;  // closed without a whole answer
    have += static_cast<size_t>(count);
  }
  return Reading::Answered;
}

// Without a child (no process or pipe to be had, as under a strict memory
// limit) the lookup runs here, unbounded: better late than not at all.
HostResolver::Result lookInPlace(HostResolver::Lookup lookup, const char* host,
                                 std::vector<IpAddress>* addresses) {
  std::vector<IpAddress> found;
  if (!lookup(host, &found) || found.empty()) return HostResolver::Result::NotFound;
  keepFirst(&found);
  *addresses = found;
  return HostResolver::Result::Found;
}

}  // namespace

HostResolver::Result HostResolver::resolve(const char* host, std::vector<IpAddress>* addresses,
                                           int timeoutMilliseconds) const {
  const Lookup lookup = lookup_ != nullptr ? lookup_ : systemLookup;
  IpAddress numeric;
  if (HostResolver::readNumeric(host, &numeric)) {
    addresses->assign(1, numeric);
    return Result::Found;
  }
  const int64_t deadline =
      timeoutMilliseconds < 0 ? -1 : monotonicMilliseconds() + timeoutMilliseconds;
  int ends[2];
  if (::pipe(ends) != 0) return lookInPlace(lookup, host, addresses);
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return lookInPlace(lookup, host, addresses);
  }
  if (child == 0) {
    // The parent's stop handlers only set its flags: a stop of the whole
    // group (systemctl stop) must end the lookup too.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::close(ends[0]);
    Answer answer{};
    std::vector<IpAddress> found;
    if (lookup(host, &found)) {
      keepFirst(&found);
      answer.count = static_cast<unsigned char>(found.size());
      for (size_t i = 0; i < found.size(); ++i) {
        answer.families[i] = found[i].family == IpAddress::Family::Ipv6 ? 6 : 4;
        std::memcpy(answer.bytes[i], found[i].bytes, sizeof answer.bytes[i]);
      }
    }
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
  if (reading == Reading::Died || answer.count == 0 || answer.count > MaxAddresses) {
    return Result::NotFound;
  }
  addresses->clear();
  for (size_t i = 0; i < answer.count; ++i) {
    IpAddress address;
    address.family = answer.families[i] == 6 ? IpAddress::Family::Ipv6 : IpAddress::Family::Ipv4;
    std::memcpy(address.bytes, answer.bytes[i], sizeof address.bytes);
    addresses->push_back(address);
  }
  return Result::Found;
}

bool HostResolver::readNumeric(const char* host, IpAddress* address) {
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, host, bytes) == 1) {
    unsigned char four[4];
    std::memcpy(four, bytes, sizeof four);
    *address = IpAddress::ipv4(four);
    return true;
  }
  if (::inet_pton(AF_INET6, host, bytes) == 1) {
    *address = IpAddress::ipv6(bytes);
    return true;
  }
  return false;
}
