/*
 * Sets up a SAX2 reader, deletes it, and answers its questions about versions and external
 * references. A library failure during set-up comes back as null, with the half-made reader
 * already deleted, so the caller has only the result to test.
 */
#include "xml/XmlSaxReader.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace {

const XMLByte EmptyInput[1] = {0};

}  // namespace

xercesc::SAX2XMLReader* XmlSaxReader::create(xercesc::MemoryManager* memory,
                                             xercesc::SecurityManager* securityManager,
                                             xercesc::XMLDocumentHandler* documentHandler,
                                             xercesc::ErrorHandler* errorHandler,
                                             xercesc::EntityResolver* entityResolver) {
  // Declared outside the try so that the clean-up below can reach a reader whose set-up threw; it
  // is still null if the factory itself threw.
  xercesc::SAX2XMLReader* reader = nullptr;
  try {
    reader = xercesc::XMLReaderFactory::createXMLReader(memory);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, true);
    // Narrows the validation switched on above; without it, a file with no DOCTYPE would report
    // validation errors.
    reader->setFeature(xercesc::XMLUni::fgXercesDynamic, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadSchema, false);
    // If the resolver gave no source, the library would otherwise open the system id itself.
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, securityManager);
    reader->setEntityResolver(entityResolver);
    reader->setErrorHandler(errorHandler);
    reader->installAdvDocHandler(documentHandler);
    return reader;
  } catch (const xercesc::SAXException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::OutOfMemoryException&) {
  }
  destroy(reader);
  return nullptr;
}

void XmlSaxReader::destroy(xercesc::SAX2XMLReader* reader) {
  if (reader == nullptr) return;
  try {
    delete reader;
  } catch (const xercesc::XMLException&) {
  }
}

bool XmlSaxReader::isRefusedVersion(const XMLCh* version) {
  // A missing or empty version is accepted; 1.2 is refused, as it equals neither constant.
  return version != nullptr && *version != 0 &&
         !xercesc::XMLString::equals(version, xercesc::XMLUni::fgVersion1_0) &&
         !xercesc::XMLString::equals(version, xercesc::XMLUni::fgVersion1_1);
}

bool XmlSaxReader::isVersion11(const XMLCh* version) {
  return version != nullptr && xercesc::XMLString::equals(version, xercesc::XMLUni::fgVersion1_1);
}

xercesc::InputSource* XmlSaxReader::createEmptySource(const XMLCh* systemId) {
  // With length 0 the array's single byte is never read, and the false keeps the source from
  // deleting the static array.
  return new xercesc::MemBufInputSource(EmptyInput, 0, systemId != nullptr ? systemId : u"", false);
}
