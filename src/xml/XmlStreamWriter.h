#pragma once

// Copies the root element of an XML file into a target while it reads the
// file once, writing exactly the bytes XmlDocument::write writes for the same
// file (parsed, then changed as an XmlStreamEditor says): the same layout,
// attribute order and quoting, escaping, namespace declarations, expanded
// entities, CDATA sections, comments, processing instructions and DTD
// defaults, in UTF-8, with an XML 1.1 declaration for a file that declared
// 1.1. It reads with the settings of XmlStreamScanner and refuses the same
// files. Memory does not grow with the file.
//
// Whether a comment is indented depends on whether an element follows it
// among its siblings, so the writer holds back what follows such a comment
// until it knows, up to HeldBackLimit bytes. Past that, or when the target
// discards, the copy ends Incomplete; the writer then remembers what it
// learnt, and the next write() of the same file into a fresh target is
// complete.
//
// The XML library must be started (XmlLibrary::initialize) first.

#include <cstddef>
#include <memory>

class XmlByteSource;
class XmlStreamEditor;
class XmlWriteTarget;

class XmlStreamWriter {
 public:
  enum class Result {
    Written,        // the target holds the whole copy
    Incomplete,     // well formed, but the copy must be made again (see above)
    NotWellFormed,  // not well formed, or past a bound (as XmlDocument::parse)
    Refused,        // the editor refused the document
    NotWritable,    // holds a character that XML cannot carry in this version
    TargetFailed,   // the target did not take the bytes
  };
  static constexpr size_t HeldBackLimit = size_t{1} << 20;

  XmlStreamWriter();
  ~XmlStreamWriter();
  XmlStreamWriter(const XmlStreamWriter&) = delete;
  XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

  // Copies the file `path` of `size` bytes (see
  // FileSystem::probeReadableFile) into `target` with `editor`'s changes.
  // A document without a root element is NotWellFormed.
  Result write(const char* path, unsigned long long size, XmlStreamEditor* editor,
               XmlWriteTarget* target);

  // The same for the `size` bytes pulled from `source` (not owned) while
  // they are written into the file `sameAs` too: an Incomplete copy leaves
  // what it learnt for the next write() of that file, which is then
  // complete.
  Result write(XmlByteSource* source, unsigned long long size, const char* sameAs,
               XmlStreamEditor* editor, XmlWriteTarget* target);

 private:
  class Handler;

  std::unique_ptr<Handler> handler_;
};
