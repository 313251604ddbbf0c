/*
 * Sets the defaults that a configuration file may override, and owns the buffers of the ignored
 * names.
 */
#include "driver/Settings.h"

Settings::Settings()
    : feedUrl{},
      savePath{},
      frequency(60),
      fullCheckFrequency(10),
      downloadsPerUpdateMax(0),
      strictExit(false) {}

char* Settings::addIgnoreEntry() {
  // Zeroed, so an entry left unfilled reads as empty; being on the heap, it keeps its address when
  // ignoreNames_ grows.
  ignoreNames_.emplace_back(new char[IgnoreNameSize]());
  ignoreList_.push_back(ignoreNames_.back().get());
  return ignoreNames_.back().get();
}
