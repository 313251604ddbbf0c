#pragma once

// One XML file on disk, the DOM document parsed from it (or created for it)
// and the tree of XmlElement wrappers mirroring its elements.
//
// Files come from the network, so parsing never opens, fetches or expands
// anything a document names (external DTDs and entities read as empty,
// entity expansion is bounded), and a file that is not well formed does not
// parse. write() replaces the file atomically: a failed write leaves the old
// file as it was.
//
// The XML library must be started (XmlLibrary::initialize) before the first
// document is constructed.

#include <xercesc/util/XercesDefs.hpp>

#include <memory>
#include <string>

#include "platform/ErrorText.h"
#include "xml/XmlDocumentBase.h"
#include "xml/XmlParseBounds.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMImplementation;
class DOMLSParser;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

class XmlBoundedParser;
class XmlElement;
class XmlEmptyResolver;
class XmlErrorCounter;
class XmlParserMemory;

class XmlDocument : public XmlDocumentBase {
 public:
  // Last error codes.
  static constexpr int ErrorNone = 0;
  static constexpr int ErrorNoFileName = 1;
  static constexpr int ErrorNotWellFormed = 2;
  static constexpr int ErrorException = 3;
  // Entity references expanded per document before the parse fails.
  static constexpr unsigned int EntityExpansionLimit = 50000;
  // Deepest element nesting a file may have; deeper files do not parse (code
  // 2), since the wrapper tree, its destruction and the writer all recurse.
  // The parser stops at the first element past it.
  static constexpr unsigned int MaxNestingDepth = XmlParseBounds::MaxNestingDepth;

  // `fileName` may be null. Does no file access.
  explicit XmlDocument(const char* fileName);
  ~XmlDocument() override;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  const char* getFileName() override;
  void setFileName(const char* fileName) override;
  // True when the file was read into a new tree, or could not be opened at all
  // (then there is no root element). False with last error 1 without a file
  // name (nothing changes), 2 when the file is not well formed, nested
  // deeper than MaxNestingDepth or passes a bound of XmlParseBounds or the
  // memory budget, 3 when the
  // library raised an exception; in those two cases there is no DOM document.
  bool parse() override;
  // Serialises the root element (UTF-8, no declaration unless the file
  // declared XML 1.1, which keeps its declaration) into a temporary file
  // beside the target and renames it over the target. False without a file
  // name, DOM document or root element, or on any failure; then the target is
  // untouched and no temporary file is left. The last error is not changed.
  // A tree holding a character its XML version cannot carry is not written.
  bool write() override;
  // Destroys the root element, wrapper and DOM element; the DOM document stays.
  void clear() override;
  // Drops the wrapper tree and releases the DOM document.
  void reset() override;
  // Null when a root element exists already.
  XmlElement* createRootElement(const char* tagName) override;
  XmlElement* getRootElement() override;
  // Copies the last error text into `buffer` when it fits whole, else stores an
  // empty text (nothing when `size` is 0); `buffer` may be null. Returns the code.
  int getLastError(char* buffer, unsigned size) override;
  // `text` must be shorter than 128 bytes; a longer one is cut.
  void setLastError(int code, const char* text) override;
  // Where the last parse that failed as not well formed met its first fault:
  // the line (0 when the parser gave none) and the parser's own words (empty
  // when it gave none, as for a file over a bound), for a person to mend a
  // hand-written file. Both clear at the next parse.
  unsigned long getFaultLine() const;
  std::string getFaultMessage() const;

  xercesc::DOMDocument* getDomDocument() { return domDocument_; }
  void setRootElement(XmlElement* element) { rootElement_ = element; }

 private:
  bool createParser();
  void destroyParser();
  // `inputSize`: the file's size in bytes, which the parse bounds scale with.
  bool parseFile(unsigned long long inputSize);
  bool buildTree();
  bool wrapChildren(XmlElement* wrapper, unsigned depth);
  bool serialize(const char* path);

  std::unique_ptr<char[]> fileName_;
  int lastErrorCode_;
  char lastErrorText_[ErrorText::BufferBytes];
  xercesc::DOMImplementation* implementation_;
  xercesc::DOMLSParser* parser_;
  XmlBoundedParser* boundedParser_;  // the same object as parser_
  xercesc::DOMDocument* domDocument_;
  bool parsed_;
  // The parser's last file was not a plain 1.0 file that parsed: the next
  // parse takes a new parser.
  bool renewParser_ = false;
  XmlElement* rootElement_;
  // The parser's memory; declared first so that it goes last.
  std::unique_ptr<XmlParserMemory> parserMemory_;
  // What keeps the parser safe; the parser does not adopt them.
  std::unique_ptr<XmlErrorCounter> errorCounter_;
  std::unique_ptr<XmlEmptyResolver> resolver_;
  std::unique_ptr<xercesc::SecurityManager> securityManager_;
};
