#pragma once

// Makes and deletes the SAX2 reader that XmlStreamScanner and XmlStreamWriter
// read with, so both read every file with the same settings: validation only
// with a DOCTYPE, namespaces, no schema, no external DTD or schema loading,
// default entity resolution off, the given security manager. It also holds
// what both handlers answer the reader with.

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class EntityResolver;
class ErrorHandler;
class InputSource;
class MemoryManager;
class SAX2XMLReader;
class SecurityManager;
class XMLDocumentHandler;
XERCES_CPP_NAMESPACE_END

class XmlSaxReader {
 public:
  XmlSaxReader() = delete;

  // A reader that allocates from `memory` and reports to the handlers, or
  // nullptr when the library fails to make or set it up. Everything given
  // must outlive the reader.
  static xercesc::SAX2XMLReader* create(xercesc::MemoryManager* memory,
                                        xercesc::SecurityManager* securityManager,
                                        xercesc::XMLDocumentHandler* documentHandler,
                                        xercesc::ErrorHandler* errorHandler,
                                        xercesc::EntityResolver* entityResolver);
  // Deletes `reader` (nullptr is allowed), keeping what the library throws
  // in here.
  static void destroy(xercesc::SAX2XMLReader* reader);

  // True when the XML declaration's `version` is one the DOM document
  // refuses: the reader lets any 1.x through, the DOM only 1.0 and 1.1.
  static bool isRefusedVersion(const XMLCh* version);
  // True when `version` is 1.1, whose character rules the reader keeps for
  // the files after.
  static bool isVersion11(const XMLCh* version);
  // What every external DTD, entity and parameter entity reads as: nothing.
  // The reader adopts the source.
  static xercesc::InputSource* createEmptySource(const XMLCh* systemId);
};
