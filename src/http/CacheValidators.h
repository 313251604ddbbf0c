#pragma once

// What a server said identifies the document it sent (Last-Modified and
// ETag), kept to ask it later for the document only if it changed.

#include <string>

struct CacheValidators {
  // As the server sent them; empty when it sent none.
  std::string lastModified;
  std::string entityTag;

  bool isEmpty() const { return lastModified.empty() && entityTag.empty(); }
  // A strong ETag names these very bytes; a weak one ("W/...") does not.
  bool hasStrongEntityTag() const {
    return !entityTag.empty() && entityTag.compare(0, 2, "W/") != 0;
  }
};
