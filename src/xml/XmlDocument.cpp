#include "xml/XmlDocument.h"

// Implementation notes. Each document has its own LS parser, configured once:
// the three parameters the format needs (validate, namespaces, datatype
// normalization) plus what keeps a hostile file harmless: default entity
// resolution off and a resolver that reads every external reference as empty,
// external DTD loading and schema loading off, entity references expanded
// (so a rewritten root stays self-contained) under an expansion limit, and a
// local file input source so that a file name is never taken as a URL. The
// parser applies XmlParseBounds while it reads, and its memory has the
// budget XmlParseBounds gives for the file in each parse.
// Validation runs only for files that declare a DOCTYPE: without one every
// element is a validity error, whose message the library loads and formats
// only for the error handler to ignore it; the tree is the same.
// Documents the parser returns belong to its pool and go back through
// resetDocumentPool, never through release().

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstring>
#include <string>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "xml/TranscodedString.h"
#include "xml/XmlBoundedParser.h"
#include "xml/XmlElement.h"
#include "xml/XmlEmptyResolver.h"
#include "xml/XmlErrorCounter.h"
#include "xml/XmlParserMemory.h"

namespace {

const char NoFileText[] = "No file specified";
const char NotWellFormedText[] = "Not well-formed XML";
const char ExceptionText[] = "TODO";
const char Xml11Declaration[] = "<?xml version=\"1.1\" encoding=\"UTF-8\"?>";

// Sets a boolean parameter when the configuration accepts that value.
void setIfPossible(xercesc::DOMConfiguration* config, const XMLCh* name, bool value) {
  if (config->canSetParameter(name, value)) config->setParameter(name, value);
}

xercesc::DOMImplementationLS* asLoadSave(xercesc::DOMImplementation* implementation) {
  return static_cast<xercesc::DOMImplementationLS*>(implementation);
}

}  // namespace

XmlDocument::XmlDocument(const char* fileName)
    : lastErrorCode_(ErrorNone),
      implementation_(nullptr),
      parser_(nullptr),
      boundedParser_(nullptr),
      domDocument_(nullptr),
      parsed_(false),
      rootElement_(nullptr),
      parserMemory_(new XmlParserMemory()),
      errorCounter_(new XmlErrorCounter()),
      resolver_(new XmlEmptyResolver()),
      securityManager_(new xercesc::SecurityManager()) {
  lastErrorText_[0] = '\0';
  setFileName(fileName);
  securityManager_->setEntityExpansionLimit(EntityExpansionLimit);
  TranscodedString feature("LS");
  implementation_ = xercesc::DOMImplementationRegistry::getDOMImplementation(feature.getString());
  createParser();
}

XmlDocument::~XmlDocument() {
  if (rootElement_ != nullptr) {
    rootElement_->discardTree();
    rootElement_ = nullptr;
  }
  reset();
  destroyParser();
}

const char* XmlDocument::getFileName() { return fileName_.get(); }

void XmlDocument::setFileName(const char* fileName) {
  fileName_.reset();
  if (fileName == nullptr) return;
  size_t length = std::strlen(fileName);
  fileName_.reset(new char[length + 1]);
  std::memcpy(fileName_.get(), fileName, length + 1);
}

bool XmlDocument::parse() {
  if (fileName_ == nullptr) {
    setLastError(ErrorNoFileName, NoFileText);
    return false;
  }
  reset();
  errorCounter_->resetCount();
  // A parser keeps state of its last file that is not reset for the next:
  // after an XML 1.1 declaration (even in a file that then failed) it keeps
  // 1.1's character rules, which refuse the C1 controls of a 1.0 file. Only a
  // parser whose last file was plain 1.0 and parsed is reused.
  if (renewParser_) {
    destroyParser();
    createParser();
    renewParser_ = false;
  }
  // The parser reports a file it cannot open like a broken one; a missing
  // file is no error here, only a document without a root.
  const long long size = FileSystem::probeReadableFile(fileName_.get());
  if (size < 0) {
    lastErrorCode_ = ErrorNone;
    return true;
  }
  bool outOfMemory = false;
  bool overBudget = false;
  if (parser_ != nullptr || createParser()) {
    renewParser_ = true;
    try {
      const bool parsed = parseFile(static_cast<unsigned long long>(size));
      parserMemory_->clearBudget();
      if (parsed && buildTree()) {
        renewParser_ = boundedParser_->hasReadVersion11();
        lastErrorCode_ = ErrorNone;
        return true;
      }
      reset();
      setLastError(ErrorNotWellFormed, NotWellFormedText);
      return false;
    } catch (const xercesc::OutOfMemoryException&) {
      outOfMemory = true;
      overBudget = parserMemory_->isBudgetExceeded();
    } catch (const xercesc::XMLException&) {
    } catch (const xercesc::DOMException&) {
    }
  }
  parserMemory_->clearBudget();
  reset();
  // A parser that ran out of memory stays busy for good.
  if (outOfMemory) {
    destroyParser();
    createParser();
  }
  // A file that needs more than its budget is refused like a broken one.
  if (overBudget) {
    setLastError(ErrorNotWellFormed, NotWellFormedText);
  } else {
    setLastError(ErrorException, ExceptionText);
  }
  return false;
}

bool XmlDocument::write() {
  if (domDocument_ == nullptr || rootElement_ == nullptr || fileName_ == nullptr) return false;
  std::string tempName;
  if (!TempFiles::createTempFileBeside(fileName_.get(), tempName)) return false;
  bool ok =
      serialize(tempName.c_str()) && FileSystem::replaceFile(tempName.c_str(), fileName_.get());
  if (!ok) FileSystem::removeFile(tempName.c_str());
  return ok;
}

void XmlDocument::clear() {
  if (rootElement_ == nullptr) return;
  delete rootElement_;
  rootElement_ = nullptr;
}

void XmlDocument::reset() {
  if (rootElement_ != nullptr) {
    rootElement_->discardTree();
    rootElement_ = nullptr;
  }
  if (domDocument_ == nullptr) return;
  if (parsed_) {
    try {
      if (parser_ != nullptr) parser_->resetDocumentPool();
    } catch (const xercesc::DOMException&) {
      // A busy parser is replaced by parse(); its pool goes with it.
    }
  } else {
    domDocument_->release();
  }
  domDocument_ = nullptr;
}

XmlElement* XmlDocument::createRootElement(const char* tagName) {
  if (domDocument_ == nullptr) {
    domDocument_ = implementation_->createDocument();
    parsed_ = false;
  }
  if (rootElement_ != nullptr) return nullptr;
  xercesc::DOMElement* element;
  {
    TranscodedString name(tagName);
    element = domDocument_->createElement(name.getString());
  }
  domDocument_->appendChild(element);
  rootElement_ = new XmlElement(this, nullptr, element);
  return rootElement_;
}

XmlElement* XmlDocument::getRootElement() { return rootElement_; }

int XmlDocument::getLastError(char* buffer, unsigned size) {
  if (buffer == nullptr) return lastErrorCode_;
  size_t length = std::strlen(lastErrorText_);
  if (length < size) {
    std::memcpy(buffer, lastErrorText_, length + 1);
  } else if (size > 0) {
    buffer[0] = '\0';
  }
  return lastErrorCode_;
}

void XmlDocument::setLastError(int code, const char* text) {
  lastErrorCode_ = code;
  std::strncpy(lastErrorText_, text != nullptr ? text : "", sizeof lastErrorText_ - 1);
  lastErrorText_[sizeof lastErrorText_ - 1] = '\0';
}

unsigned long XmlDocument::getFaultLine() const { return errorCounter_->getFirstFatalLine(); }

std::string XmlDocument::getFaultMessage() const { return errorCounter_->getFirstFatalMessage(); }

bool XmlDocument::createParser() {
  if (implementation_ == nullptr) return false;
  try {
    boundedParser_ = new (parserMemory_.get()) XmlBoundedParser(parserMemory_.get());
    parser_ = boundedParser_;
    xercesc::DOMConfiguration* config = parser_->getDomConfig();
    setIfPossible(config, xercesc::XMLUni::fgDOMValidate, true);
    setIfPossible(config, xercesc::XMLUni::fgDOMNamespaces, true);
    setIfPossible(config, xercesc::XMLUni::fgDOMDatatypeNormalization, true);
    setIfPossible(config, xercesc::XMLUni::fgDOMValidateIfSchema, true);

    config->setParameter(xercesc::XMLUni::fgDOMEntities, false);
    config->setParameter(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    config->setParameter(xercesc::XMLUni::fgXercesLoadSchema, false);
    config->setParameter(
        xercesc::XMLUni::fgDOMResourceResolver,
        static_cast<const void*>(static_cast<xercesc::DOMLSResourceResolver*>(resolver_.get())));
    config->setParameter(
        xercesc::XMLUni::fgDOMErrorHandler,
        static_cast<const void*>(static_cast<xercesc::DOMErrorHandler*>(errorCounter_.get())));
    config->setParameter(xercesc::XMLUni::fgXercesSecurityManager,
                         static_cast<const void*>(securityManager_.get()));
    return true;
  } catch (const xercesc::DOMException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::OutOfMemoryException&) {
  }
  destroyParser();
  return false;
}

void XmlDocument::destroyParser() {
  if (parser_ == nullptr) return;
  try {
    parser_->release();
  } catch (const xercesc::DOMException&) {
  } catch (const xercesc::XMLException&) {
  }
  parser_ = nullptr;
  boundedParser_ = nullptr;
}

// True when the file parsed without a fatal error. The document the parser
// made becomes the current one either way, so that reset() gives it back.
bool XmlDocument::parseFile(unsigned long long inputSize) {
  errorCounter_->resetCount();
  boundedParser_->startBounds(inputSize);
  parserMemory_->setBudget(XmlParseBounds::getMemoryBudget(inputSize),
                           XmlParseBounds::getLargestBlock(inputSize));
  TranscodedString name(fileName_.get());
  xercesc::Wrapper4InputSource input(new xercesc::LocalFileInputSource(name.getString()), true);
  domDocument_ = parser_->parse(&input);
  parsed_ = true;
  return errorCounter_->getFatalCount() == 0 && !boundedParser_->isBounded();
}

// False when the elements nest deeper than MaxNestingDepth.
bool XmlDocument::buildTree() {
  if (rootElement_ != nullptr) {
    rootElement_->discardTree();
    rootElement_ = nullptr;
  }
  if (domDocument_ == nullptr || domDocument_->getDocumentElement() == nullptr) return true;
  rootElement_ = new XmlElement(this, nullptr, domDocument_->getDocumentElement());
  return wrapChildren(rootElement_, 1);
}

bool XmlDocument::wrapChildren(XmlElement* wrapper, unsigned depth) {
  xercesc::DOMElement* element = wrapper->getDomElement();
  if (element == nullptr) return true;
  // Sibling links, not the child node list: its item(i) walks from the first
  // child every time, which made a feed of n items cost n * n steps.
  for (xercesc::DOMNode* child = element->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
    if (depth >= MaxNestingDepth) return false;
    XmlElement* childWrapper =
        new XmlElement(this, wrapper, static_cast<xercesc::DOMElement*>(child));
    if (!wrapChildren(childWrapper, depth + 1)) return false;
  }
  return true;
}

// Serialises the root element into memory, then into the file `path`. UTF-8
// always: an element is written without a declaration (but for XML 1.1), so
// any other encoding would make the file unreadable. Attributes a DTD defaulted are kept, since
// the DTD is not written.
bool XmlDocument::serialize(const char* path) {
  xercesc::DOMLSSerializer* serializer = nullptr;
  xercesc::DOMLSOutput* output = nullptr;
  bool ok = false;
  try {
    xercesc::MemBufFormatTarget target;
    serializer = asLoadSave(implementation_)->createLSSerializer();
    xercesc::DOMConfiguration* config = serializer->getDomConfig();
    setIfPossible(config, xercesc::XMLUni::fgDOMWRTDiscardDefaultContent, false);
    setIfPossible(config, xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
    output = asLoadSave(implementation_)->createLSOutput();
    output->setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
    output->setByteStream(&target);
    ok = serializer->write(rootElement_->getDomElement(), output);
    // An element is written without a declaration, which makes the file
    // XML 1.0: a file that declared 1.1 keeps its declaration, since 1.1
    // alone allows what it may hold (an undeclared prefix, say).
    const XMLCh* version = domDocument_->getXmlVersion();
    if (ok && version != nullptr &&
        xercesc::XMLString::equals(version, xercesc::XMLUni::fgVersion1_1)) {
      std::string bytes = Xml11Declaration;
      bytes.append(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
      ok = FileSystem::writeWholeFile(path, bytes.data(), bytes.size());
    } else if (ok) {
      ok = FileSystem::writeWholeFile(path, target.getRawBuffer(), target.getLen());
    }
  } catch (const xercesc::XMLException&) {
    ok = false;
  } catch (const xercesc::DOMException&) {
    ok = false;
  } catch (const xercesc::OutOfMemoryException&) {
    ok = false;
  }
  if (output != nullptr) output->release();
  if (serializer != nullptr) serializer->release();
  return ok;
}
