#pragma once

// Checks a downloaded map body and turns it into the file to install, reading
// the body as a stream: memory does not grow with the map.
//
// The body must be a well-formed XML document whose root is not a web page
// (MapStamp::isMapRoot). A map with meta is written anew, stamped, by
// XmlStreamWriter, byte for byte as XmlDocument::write writes the stamped
// tree; a map without meta goes in as it came, read once and not written.
// The stamped copy is held in memory until the first meta shows; a map whose
// meta comes later than HeldBackLimit bytes of output is read a second time
// to write it.
//
// A body on its way (writeBody) is stamped as its bytes arrive: the parser
// pulls them from the download, and each is also kept, as it came, in the
// staged file of the map (for a map without meta, and for the rare second
// reading). So the download, the check and the stamped copy take one pass.
//
// The XML library must be started first. One writer serves many maps.

#include <string>

#include "xml/XmlStreamWriter.h"

class HttpBody;
class StagedFile;

class MapWriter {
 public:
  enum class Outcome {
    Stamped,         // the stamped map is in the new file (`stamped`, `stampedPath`)
    AsItCame,        // a map without meta: the body itself goes in
    NotXml,          // not well-formed, or past the parser's bounds
    WebPage,         // a web page, not a map
    NotWritable,     // the stamped map cannot be written back as XML
    WriteFailed,     // the new file could not be made or written
    DownloadFailed,  // the body did not come whole (the fetcher's error text tells)
  };
  static constexpr size_t HeldBackLimit = size_t{1} << 20;

  MapWriter() = default;
  MapWriter(const MapWriter&) = delete;
  MapWriter& operator=(const MapWriter&) = delete;

  // Checks the body in the file `bodyPath`; for Stamped, the stamped map
  // (with `version`) is in a new temporary file beside `targetPath` whose
  // name is stored in `stampedPath`, synced and closed, for the caller to
  // rename or remove. No file is left behind on any other outcome.
  Outcome write(const char* bodyPath, const char* targetPath, unsigned version,
                std::string& stampedPath);

  // Receives all of `body` into `received` (open, the map's staged file;
  // left flushed, or finished when it had to be read by its name) and checks
  // it as write() does. For
  // Stamped, the stamped map is in `stamped`, opened beside `received` and
  // finished (synced and closed), for the caller to commit; on every other
  // outcome `stamped` is not open. The body's own failure comes first: a
  // body that did not come whole is DownloadFailed, whatever it held. A
  // body whose size is not announced (chunked, or under a content coding)
  // is received first and read from `received`: the parser's bounds are
  // set from the size before it reads.
  Outcome writeBody(HttpBody& body, StagedFile& received, unsigned version, StagedFile& stamped);

 private:
  XmlStreamWriter writer_;
};
