#pragma once

// Start of the platform's socket library.
//
// Windows needs its socket library started (version 2.2) before the first
// socket exists; POSIX needs nothing, but the call stays so that start-up keeps
// one shape on every platform. On POSIX it also makes sure that a write on a
// socket the peer has closed can never end the process with SIGPIPE.

class SocketLibrary {
 public:
  // Returns true when the library is ready. Start-up does not look at it.
  static bool initSockets();
};
