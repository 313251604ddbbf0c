/*
 * Counts by reading /proc: children by the parent PID each process reports, descriptors by the
 * entries of this process's fd folder. Either count is -1 when its folder cannot be opened.
 */
#include "support/process/ProcessTraces.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int countChildProcesses() {
  // A process is our child when field 4 of its /proc/PID/stat is our PID.
  const std::string self = std::to_string(getpid());
  int children = 0;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return -1;
  while (dirent* entry = readdir(processes)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    // A process may vanish between listing and reading; it is skipped.
    if (!std::getline(stat, line)) continue;
    // The name in parentheses may itself hold spaces or ')': in "42 (a) b) S 7" only the last ')'
    // leads to state S and parent 7.
    size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + end + 1, " %c %ld", &state, &parent) == 2 &&
        std::to_string(parent) == self) {
      ++children;
    }
  }
  closedir(processes);
  return children;
}

int countOpenHandles() {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(descriptors)) {
    // Leaves out "." and ".."; the descriptor opendir itself uses is counted on every call.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(descriptors);
  return count;
}
