#pragma once

// Makes and deletes the SAX2 reader that XmlStreamScanner and XmlStreamWriter
// read with, so both read every file with the same settings: validation only
// with a DOCTYPE, namespaces, no schema, no external DTD or schema loading,
// default entity resolution off, the given security manager.

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class EntityResolver;
class ErrorHandler;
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
};
