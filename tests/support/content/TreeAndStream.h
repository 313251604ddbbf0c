#pragma once

// The two ways a document is written back, for the tests that hold them
// equal: the tree (XmlDocument parsed, optionally stamped as the tree path
// stamps, written) and the stream (XmlStreamWriter). Each gives the bytes
// written, or nothing when it refuses the document. The XML library must be
// started.

#include <optional>
#include <string>

class XmlStreamEditor;
class XmlStreamWriter;

class TreeAndStream {
 public:
  // The file `path` parsed and written into a scratch file beside it.
  // `version` given: a web page is refused and the first meta stamped with
  // it, as the installer's rules say; a map without meta is written as is.
  static std::optional<std::string> writeTree(const std::string& path,
                                              std::optional<unsigned> version = std::nullopt);
  // The file `path` copied by `writer` with `editor` (none: a plain copy),
  // made again when the first copy is incomplete.
  static std::optional<std::string> writeStream(XmlStreamWriter& writer, const std::string& path,
                                                XmlStreamEditor* editor = nullptr);
  // The same with MapStamp's editor for `version`.
  static std::optional<std::string> writeStampedStream(XmlStreamWriter& writer,
                                                       const std::string& path, unsigned version);
  // The file `path` copied as the installer copies a body on its way: the
  // first copy pulled from its bytes, a second one (when the first was
  // incomplete) read from the file, with what the first learnt.
  static std::optional<std::string> writePulledStream(XmlStreamWriter& writer,
                                                      const std::string& path,
                                                      XmlStreamEditor* editor = nullptr);
  // The same with MapStamp's editor for `version`.
  static std::optional<std::string> writePulledStampedStream(XmlStreamWriter& writer,
                                                             const std::string& path,
                                                             unsigned version);
};
