#include "platform/HostResolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <vector>

// Implementation notes. The lookup is the system's asynchronous one
// (GetAddrInfoExW with an event): it runs in the system's resolver, not in a
// thread of ours, and GetAddrInfoExCancel ends it at the limit. The state the
// system writes into lives on the heap; if a cancelled lookup does not report
// its end within a grace period (Wine cannot cancel), that state is left to
// the system rather than freed under its feet: a few hundred bytes, once per
// lost lookup. A replacement lookup (tests) runs on a thread-pool thread in
// the same way; at the limit it is left to return by itself.

extern "C" {
// In ws2_32 since Windows 8; the MinGW headers do not declare them.
INT WSAAPI GetAddrInfoExCancel(LPHANDLE lpHandle);
INT WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED lpOverlapped);
}

namespace {

constexpr DWORD CancelGraceMilliseconds = 2000;

// One lookup in progress. `references` counts the resolver and, for a
// replacement lookup, its thread-pool callback: the last one out frees it.
struct PendingLookup {
  OVERLAPPED overlapped{};
  ADDRINFOEXW* result = nullptr;
  HANDLE cancel = nullptr;
  // For a replacement lookup: the resolver's.
  HostResolver::Lookup run = nullptr;
  std::string host;
  std::vector<IpAddress> addresses;
  bool found = false;
  LONG references = 1;
};

void release(PendingLookup* lookup) {
  if (InterlockedDecrement(&lookup->references) != 0) return;
  if (lookup->result != nullptr) FreeAddrInfoExW(lookup->result);
  if (lookup->overlapped.hEvent != nullptr) CloseHandle(lookup->overlapped.hEvent);
  delete lookup;
}

void CALLBACK runReplacement(PTP_CALLBACK_INSTANCE, void* context) {
  PendingLookup* lookup = static_cast<PendingLookup*>(context);
  lookup->found = lookup->run(lookup->host.c_str(), &lookup->addresses);
  SetEvent(lookup->overlapped.hEvent);
  release(lookup);
}

bool waitFor(HANDLE event, int timeoutMilliseconds) {
  DWORD limit = timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds);
  return WaitForSingleObject(event, limit) == WAIT_OBJECT_0;
}

// The addresses of a finished system lookup, both families, in its order.
bool collectAddresses(const ADDRINFOEXW* list, std::vector<IpAddress>* addresses) {
  std::vector<IpAddress> found;
  // MinGW declares ai_next with another struct tag than ADDRINFOEXW.
  for (const ADDRINFOEXW* entry = list;
       entry != nullptr && found.size() < HostResolver::MaxAddresses;
       entry = reinterpret_cast<const ADDRINFOEXW*>(entry->ai_next)) {
    if (entry->ai_addr == nullptr) continue;
    if (entry->ai_family == AF_INET) {
      sockaddr_in address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      unsigned char bytes[4];
      std::memcpy(bytes, &address.sin_addr, sizeof bytes);
      found.push_back(IpAddress::ipv4(bytes));
    } else if (entry->ai_family == AF_INET6) {
      sockaddr_in6 address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      unsigned char bytes[16];
      std::memcpy(bytes, &address.sin6_addr, sizeof bytes);
      found.push_back(IpAddress::ipv6(bytes));
    }
  }
  if (found.empty()) return false;
  *addresses = found;
  return true;
}

HostResolver::Result resolveByReplacement(HostResolver::Lookup replacement, PendingLookup* lookup,
                                          const char* host, std::vector<IpAddress>* addresses,
                                          int timeoutMilliseconds) {
  lookup->run = replacement;
  lookup->host = host;
  lookup->references = 2;
  if (!TrySubmitThreadpoolCallback(runReplacement, lookup, nullptr)) {
    lookup->references = 1;
    release(lookup);
    return HostResolver::Result::NotFound;
  }
  if (!waitFor(lookup->overlapped.hEvent, timeoutMilliseconds)) {
    release(lookup);
    return HostResolver::Result::TimedOut;
  }
  std::vector<IpAddress> found;
  if (lookup->found) found = lookup->addresses;
  release(lookup);
  if (found.empty()) return HostResolver::Result::NotFound;
  if (found.size() > HostResolver::MaxAddresses) found.resize(HostResolver::MaxAddresses);
  *addresses = found;
  return HostResolver::Result::Found;
}

}  // namespace

HostResolver::Result HostResolver::resolve(const char* host, std::vector<IpAddress>* addresses,
                                           int timeoutMilliseconds) const {
  IpAddress numeric;
  if (HostResolver::readNumeric(host, &numeric)) {
    addresses->assign(1, numeric);
    return Result::Found;
  }
  PendingLookup* lookup = new PendingLookup();
  lookup->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (lookup->overlapped.hEvent == nullptr) {
    release(lookup);
    return Result::NotFound;
  }
  if (lookup_ != nullptr) {
    return resolveByReplacement(lookup_, lookup, host, addresses, timeoutMilliseconds);
  }

  // Host names are in the process code page (UTF-8 by the manifest).
  int wideLength = MultiByteToWideChar(CP_ACP, 0, host, -1, nullptr, 0);
  std::wstring wide(wideLength > 0 ? static_cast<size_t>(wideLength) : 1, L'\0');
  if (wideLength <= 0 || MultiByteToWideChar(CP_ACP, 0, host, -1, &wide[0], wideLength) <= 0) {
    release(lookup);
    return Result::NotFound;
  }
  ADDRINFOEXW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  int started = GetAddrInfoExW(wide.c_str(), nullptr, NS_ALL, nullptr, &hints, &lookup->result,
                               nullptr, &lookup->overlapped, nullptr, &lookup->cancel);
  if (started != WSA_IO_PENDING) {
    // Finished at once (an answer from the cache, or a failure).
    Result result = Result::NotFound;
    if (started == NO_ERROR && collectAddresses(lookup->result, addresses)) result = Result::Found;
    release(lookup);
    return result;
  }
  if (!waitFor(lookup->overlapped.hEvent, timeoutMilliseconds)) {
    GetAddrInfoExCancel(&lookup->cancel);
    if (!waitFor(lookup->overlapped.hEvent, static_cast<int>(CancelGraceMilliseconds))) {
      return Result::TimedOut;  // the system still owns `lookup`
    }
    release(lookup);
    return Result::TimedOut;
  }
  Result result = Result::NotFound;
  if (GetAddrInfoExOverlappedResult(&lookup->overlapped) == NO_ERROR &&
      collectAddresses(lookup->result, addresses)) {
    result = Result::Found;
  }
  release(lookup);
  return result;
}

bool HostResolver::readNumeric(const char* host, IpAddress* address) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET, host, bytes) == 1) {
    unsigned char four[4];
    std::memcpy(four, bytes, sizeof four);
    *address = IpAddress::ipv4(four);
    return true;
  }
  if (inet_pton(AF_INET6, host, bytes) == 1) {
    *address = IpAddress::ipv6(bytes);
    return true;
  }
  return false;
}
