#include "support/files/AbandonedTempFile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/TempFiles.h"

// A child process makes the file and ends without a word, as a killed run
// does: its lock goes with it.
std::string leaveAbandonedTempFile(const std::string& target, const std::string& content) {
  int channel[2];
  if (pipe(channel) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string name;
    std::FILE* file = TempFiles::openTempFileBeside(target.c_str(), name);
    if (file != nullptr && std::fwrite(content.data(), 1, content.size(), file) == content.size() &&
        std::fflush(file) == 0) {
      ssize_t ignored = write(channel[1], name.data(), name.size());
      (void)ignored;
    }
    _exit(0);
  }
  close(channel[1]);
  std::string name;
  char buffer[512];
  ssize_t count;
  while ((count = read(channel[0], buffer, sizeof buffer)) > 0) {
    name.append(buffer, static_cast<size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "";
  return name;
}
