#pragma once

// The text of an object's last failure (a connection's, the socket factory's,
// the fetcher's, a document's, the installer's) is kept in a buffer of this
// many bytes inside the object, its NUL included: a longer message is cut.
// One figure, so that a text copied from one object into another is never
// cut on the way.

#include <cstddef>

class ErrorText {
 public:
  static constexpr size_t BufferBytes = 128;
};
