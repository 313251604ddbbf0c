/*
 * Opens a pseudo-terminal pair and drains the master side on a reader thread into collected_,
 * which mutex_ guards. finish() writes an end mark, waits until the reader has it, then closes the
 * terminal side, which ends the reader.
 */
#include "support/console/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

// Written last and waited for, so that nothing is lost when the terminal side
// closes; no test prints it.
const char EndMark[] = "\x01\x02end of output\x02\x01";

}  // namespace

PseudoTerminal::PseudoTerminal(unsigned short columns) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return;
  // Returning early leaves output_ null, so isOpen() is false; the destructor still closes
  // master_.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (slave < 0) return;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ioctl(slave, TIOCSWINSZ, &size);
  output_ = fdopen(slave, "w");
  if (output_ == nullptr) {
    close(slave);
    return;
  }
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        collected_.append(buffer, static_cast<size_t>(count));
        arrived_.notify_all();
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        // EIO once the terminal side is closed.
        return;
      }
    }
  });
}

PseudoTerminal::~PseudoTerminal() {
  finish();
  if (master_ >= 0) close(master_);
}

std::string PseudoTerminal::finish() {
  if (output_ == nullptr) return std::string();
  std::fputs(EndMark, output_);
  std::fflush(output_);
  std::string all;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string mark(EndMark);
    // The mark holds no line end, so output processing leaves it unchanged and it can be compared
    // byte for byte. After 20 seconds finish() goes on with whatever has arrived.
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] {
      return collected_.size() >= mark.size() &&
             collected_.compare(collected_.size() - mark.size(), mark.size(), mark) == 0;
    });
    all = collected_;
    const size_t end = all.rfind(mark);
    if (end != std::string::npos) all.resize(end);
  }
  // Close before joining: the reader blocks in read() until the terminal side is gone. The null
  // output_ then makes the destructor's call to finish() do nothing.
  std::fclose(output_);
  output_ = nullptr;
  if (reader_.joinable()) reader_.join();
  return all;
}
