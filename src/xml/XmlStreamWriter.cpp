#include "xml/XmlStreamWriter.h"

// Implementation notes. The reader is a SAX2 reader set up as
// XmlStreamScanner's, driven token by token; its document events are the very
// events the DOM parser builds its tree from, so the writer follows the
// library's serializer (pretty printing, UTF-8, defaults kept) node by node
// over them: consecutive character events make one text node, each CDATA
// event one CDATA node, attributes are written sorted by name as the DOM's
// attribute map keeps them, and namespace declarations are made as the
// serializer makes them, from a stack of the prefixes bound so far. Text and
// attribute values are escaped and encoded as the library's formatter does
// for the serializer's escapes into UTF-8 (see format()).
// What the serializer decides from a node's later siblings (whether a comment
// is indented) is held back in memory until the next element sibling or the
// parent's end tag tells.

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/framework/XMLEntityDecl.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "xml/TranscodedString.h"
#include "xml/XmlDocument.h"
#include "xml/XmlParseBounds.h"
#include "xml/XmlParserMemory.h"
#include "xml/XmlSaxReader.h"
#include "xml/XmlStreamEditor.h"
#include "xml/XmlWriteTarget.h"

namespace {

const char Xml11Declaration[] = "<?xml version=\"1.1\" encoding=\"UTF-8\"?>";
// Bytes gathered before they go to the target.
constexpr size_t FlushSize = size_t{1} << 16;
constexpr size_t NoIndex = std::numeric_limits<size_t>::max();

bool isHighSurrogate(XMLCh unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// XMLString::equals: null and empty are equal.
bool sameText(const XMLCh* left, const XMLCh* right) {
  return xercesc::XMLString::equals(left, right);
}

}  // namespace

class XmlStreamWriter::Handler : public xercesc::XMLDocumentHandler,
                                 public xercesc::ErrorHandler,
                                 public xercesc::EntityResolver {
 public:
  Handler() { securityManager.setEntityExpansionLimit(XmlDocument::EntityExpansionLimit); }
  ~Handler() override = default;

  Result run(const char* path, unsigned long long inputSize, XmlStreamEditor* editor,
             XmlWriteTarget* target);
  bool createReader();
  void destroyReader();

  // XMLDocumentHandler
  void docCharacters(const XMLCh* const chars, const XMLSize_t length,
                     const bool cdataSection) override {
    if (cdataSection) {
      cdata(chars, length);
    } else {
      text(chars, length);
    }
  }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    text(chars, length);
  }
  void docComment(const XMLCh* const comment) override;
  void docPI(const XMLCh* const target, const XMLCh* const data) override;
  void endDocument() override { ended_ = true; }
  void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool,
                  const XMLCh* const) override;
  void endEntityReference(const xercesc::XMLEntityDecl&) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool) override;
  void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override {
    bounds_.addEntityText(entDecl.getValueLen());
  }
  void XMLDecl(const XMLCh* const version, const XMLCh* const, const XMLCh* const,
               const XMLCh* const) override {
    // As XmlStreamScanner: the DOM document takes only 1.0 and 1.1.
    if (XmlSaxReader::isRefusedVersion(version)) ++fatalCount_;
    if (XmlSaxReader::isVersion11(version)) xml11_ = true;
  }

  // ErrorHandler
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException&) override {}
  void fatalError(const xercesc::SAXParseException&) override { ++fatalCount_; }
  void resetErrors() override {}

  // EntityResolver: every external DTD, entity and parameter entity reads as
  // empty. The reader adopts the source.
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return XmlSaxReader::createEmptySource(systemId);
  }

  XmlParserMemory memory;
  xercesc::SecurityManager securityManager;
  xercesc::SAX2XMLReader* reader = nullptr;
  // What the last incomplete copy learnt: the answer for every held-back
  // comment from the region numbered answersFrom on.
  std::string answersPath;
  std::vector<bool> answers;
  size_t answersFrom = NoIndex;

 private:
  enum class CommentLayout { Unknown, Indented, Inline };
  // The serializer's escapes: none (names, comments, processing
  // instructions), those of character data, those of attribute values.
  enum class Escapes { None, Text, Attribute };
  enum class EntryKind { Text, Cdata, Comment, Instruction };

  struct OpenElement {
    std::u16string name;
    int nodeLine = 0;
    bool startTagOpen = true;  // '>' not written yet: no child so far
    bool namespacesPushed = false;
    CommentLayout comments = CommentLayout::Unknown;
  };
  struct Binding {
    std::u16string prefix;
    std::u16string uri;
    bool bound = false;  // false: the prefix maps to nothing (a null URI)
  };
  // A node written into the held-back buffer, waiting for the layout.
  struct Entry {
    EntryKind kind;
    size_t begin;
    size_t end;
    bool lineFeed;
    unsigned lastWhiteSpace;
  };
  struct Attribute {
    const XMLCh* qualifiedName;
    const XMLCh* localName;
    const XMLCh* prefix;
    const XMLCh* uri;
    const XMLCh* value;
  };

  void reset(XmlStreamEditor* editor, XmlWriteTarget* target, bool useAnswers);
  bool isLive() const { return !dark_; }
  // Inside the element whose content is replaced (its content, not its end).
  bool isSkipping() const { return skipDepth_ != 0 && depth_ >= skipDepth_; }
  bool isHolding() const { return regionOpen_ && !regionRecording_; }
  void stop(Result failure) {
    if (failure_ == Result::Written) failure_ = failure;
    stopped_ = true;
  }
  void notWritable() {
    if (failure_ == Result::Written) failure_ = Result::NotWritable;
    goDark();
  }
  void goDark();
  void flushIfFull();
  bool flushAll();

  void emit(const char* bytes, size_t size) { sink_->append(bytes, size); }
  void emit(const char* bytes) { sink_->append(bytes); }
  void format(const XMLCh* text, size_t length, Escapes escapes);
  void formatName(const XMLCh* name) {
    format(name, xercesc::XMLString::stringLen(name), Escapes::None);
  }
  bool isValid(const XMLCh* text, size_t length);
  void newLine();
  void indent(unsigned level);
  void blockPrefix(unsigned level);

  void openChild();
  void finishText();
  void text(const XMLCh* chars, size_t length);
  void cdata(const XMLCh* chars, size_t length);
  void resolveRegion(bool elementFollows);
  void replay(bool elementFollows);
  void writeStartTag(const XMLCh* qualifiedName, const XMLCh* prefix, const XMLCh* uri,
                     const std::vector<Attribute>& attributes);
  void writeEndTag();
  void appendChild(const char* name, const char* content);
  void writeText(const XMLCh* chars, size_t length);

  bool isDefaultNamespaceDeclared() const;
  bool isBindingActive(const XMLCh* prefix, const XMLCh* uri) const;
  void bind(OpenElement& element, const XMLCh* prefix, const XMLCh* uri);
  Binding* findInTop(const XMLCh* prefix);

  XmlStreamEditor* editor_ = nullptr;
  XmlWriteTarget* target_ = nullptr;
  XmlParseBounds bounds_;
  unsigned fatalCount_ = 0;
  bool xml11_ = false;
  bool ended_ = false;
  bool rootDone_ = false;
  bool stopped_ = false;
  Result failure_ = Result::Written;
  bool dark_ = false;
  unsigned depth_ = 0;
  unsigned skipDepth_ = 0;
  std::string out_;
  std::string held_;
  std::string* sink_ = &out_;

  // The serializer's layout state.
  int currentLine_ = 0;
  bool lineFeedPrinted_ = false;
  unsigned lastWhiteSpace_ = 0;
  std::vector<OpenElement> open_;
  std::vector<std::vector<Binding>> bindings_;
  std::vector<Attribute> attributes_;

  // The text node being written.
  bool textOpen_ = false;
  size_t textLength_ = 0;
  size_t lastLineFeed_ = NoIndex;
  size_t lastReturn_ = NoIndex;
  bool allSpaces_ = true;
  XMLCh heldLead_ = 0;
  size_t textBegin_ = 0;

  // The held-back region of the innermost element, if any.
  bool regionOpen_ = false;
  bool regionRecording_ = false;
  size_t regionIndex_ = 0;
  size_t regionCount_ = 0;
  std::vector<Entry> entries_;
  bool useAnswers_ = false;
  size_t recordFrom_ = NoIndex;
  std::vector<bool> newAnswers_;
};

void XmlStreamWriter::Handler::reset(XmlStreamEditor* editor, XmlWriteTarget* target,
                                     bool useAnswers) {
  editor_ = editor;
  target_ = target;
  fatalCount_ = 0;
  xml11_ = ended_ = rootDone_ = stopped_ = dark_ = false;
  failure_ = Result::Written;
  depth_ = skipDepth_ = 0;
  out_.clear();
  held_.clear();
  sink_ = &out_;
  currentLine_ = 0;
  lineFeedPrinted_ = false;
  lastWhiteSpace_ = 0;
  open_.clear();
  bindings_.clear();
  textOpen_ = false;
  heldLead_ = 0;
  regionOpen_ = regionRecording_ = false;
  regionIndex_ = regionCount_ = 0;
  entries_.clear();
  useAnswers_ = useAnswers;
  recordFrom_ = NoIndex;
  newAnswers_.clear();
}

XmlStreamWriter::Result XmlStreamWriter::Handler::run(const char* path,
                                                      unsigned long long inputSize,
                                                      XmlStreamEditor* editor,
                                                      XmlWriteTarget* target) {
  const bool useAnswers = answersFrom != NoIndex && answersPath == path;
  reset(editor, target, useAnswers);
  editor->startDocument();
  if (!useAnswers) {
    answers.clear();
    answersFrom = NoIndex;
  }
  bounds_.start(inputSize);
  memory.setBudget(XmlParseBounds::getStreamMemoryBudget(inputSize),
                   XmlParseBounds::getLargestBlock(inputSize));
  bool ok = false;
  bool broken = true;
  try {
    TranscodedString name(path);
    xercesc::LocalFileInputSource input(name.getString());
    xercesc::XMLPScanToken token;
    bool more = reader->parseFirst(input, token);
    while (more && fatalCount_ == 0 && !bounds_.isRefused() && !stopped_) {
      more = reader->parseNext(token);
    }
    ok = ended_ && fatalCount_ == 0 && !bounds_.isRefused() && rootDone_;
    reader->parseReset(token);
    broken = false;
  } catch (const xercesc::OutOfMemoryException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::SAXException&) {
  }
  memory.clearBudget();
  // As XmlStreamScanner: a reader that failed, stopped in the middle or read
  // XML 1.1 is not trusted with the next file.
  if (broken || !ok || xml11_ || stopped_) {
    destroyReader();
    createReader();
  }
  answers.clear();
  answersFrom = NoIndex;
  if (failure_ == Result::TargetFailed) return failure_;
  if (!ok) return Result::NotWellFormed;
  if (failure_ != Result::Written) return failure_;
  if (dark_) {
    // What the next copy of this file needs to know.
    answersPath = path;
    answers.swap(newAnswers_);
    answersFrom = recordFrom_;
    return Result::Incomplete;
  }
  return flushAll() ? Result::Written : Result::TargetFailed;
}

void XmlStreamWriter::Handler::goDark() {
  if (dark_) return;
  dark_ = true;
  recordFrom_ = regionOpen_ ? regionIndex_ : regionCount_;
  if (regionOpen_) regionRecording_ = true;
  entries_.clear();
  held_.clear();
  out_.clear();
  sink_ = &out_;
}

void XmlStreamWriter::Handler::flushIfFull() {
  if (dark_) return;
  if (held_.size() > HeldBackLimit) {
    goDark();
    return;
  }
  if (out_.size() < FlushSize) return;
  if (!target_->write(out_.data(), out_.size())) {
    stop(Result::TargetFailed);
    return;
  }
  out_.clear();
  if (target_->isDiscarding()) goDark();
}

bool XmlStreamWriter::Handler::flushAll() {
  if (out_.empty()) return true;
  const bool written = target_->write(out_.data(), out_.size());
  out_.clear();
  return written;
}

// The serializer's check of every text it writes: a character that the
// document's XML version cannot carry makes the node unwritable.
bool XmlStreamWriter::Handler::isValid(const XMLCh* text, size_t length) {
  // What an XML 1.0 file holds, the reader has checked already; 1.1 lets
  // character references name characters that its text may not hold.
  if (!xml11_) return true;
  for (size_t index = 0; index < length; ++index) {
    const XMLCh unit = text[index];
    if (xercesc::XMLChar1_1::isXMLChar(unit)) continue;
    if (!isHighSurrogate(unit)) return false;
    if (++index >= length) return false;
    if (!xercesc::XMLChar1_1::isXMLChar(unit, text[index])) return false;
  }
  return true;
}

// What the library's formatter writes into UTF-8, in which every character
// is representable: with escapes, the entity of & < > " and a character
// reference (upper-case hexadecimal) for the rest of the escaped characters,
// which in XML 1.1 include the control characters but for the white space
// ones; then UTF-8.
void XmlStreamWriter::Handler::format(const XMLCh* text, size_t length, Escapes escapes) {
  // At most six bytes a unit ("&quot;", "&#x9F;", or a pair's four), put
  // together a piece at a time.
  constexpr size_t PieceUnits = 512;
  char piece[PieceUnits * 6 + 8];
  char* cursor = piece;
  for (size_t index = 0; index < length; ++index) {
    if (cursor - piece >= static_cast<std::ptrdiff_t>(PieceUnits * 6)) {
      sink_->append(piece, static_cast<size_t>(cursor - piece));
      cursor = piece;
    }
    const XMLCh unit = text[index];
    bool escaped = false;
    if (escapes != Escapes::None) {
      if (unit == u'&' || unit == u'<' || unit == u'\r') {
        escaped = true;
      } else if (escapes == Escapes::Text) {
        escaped = unit == u'>';
      } else {
        escaped = unit == u'"' || unit == u'\n' || unit == u'\t';
      }
      if (!escaped && xml11_ && (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))) {
        escaped = xercesc::XMLChar1_1::isControlChar(unit, 0) &&
                  !xercesc::XMLChar1_1::isWhitespace(unit, 0);
      }
    }
    if (escaped) {
      const char* entity = nullptr;
      switch (unit) {
        case u'&':
          entity = "&amp;";
          break;
        case u'<':
          entity = "&lt;";
          break;
        case u'>':
          entity = "&gt;";
          break;
        case u'"':
          entity = "&quot;";
          break;
        default:
          break;
      }
      if (entity != nullptr) {
        while (*entity != 0) *cursor++ = *entity++;
      } else {
        static const char Digits[] = "0123456789ABCDEF";
        *cursor++ = '&';
        *cursor++ = '#';
        *cursor++ = 'x';
        if (unit >= 0x10) *cursor++ = Digits[(unit >> 4) & 0xF];
        *cursor++ = Digits[unit & 0xF];
        *cursor++ = ';';
      }
    } else if (unit < 0x80) {
      *cursor++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *cursor++ = static_cast<char>(0xC0 | (unit >> 6));
      *cursor++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (isHighSurrogate(unit) && index + 1 < length && text[index + 1] >= 0xDC00 &&
               text[index + 1] <= 0xDFFF) {
      const unsigned long point = 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                  (text[index + 1] - 0xDC00);
      *cursor++ = static_cast<char>(0xF0 | (point >> 18));
      *cursor++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      *cursor++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      *cursor++ = static_cast<char>(0x80 | (point & 0x3F));
      ++index;
    } else {
      *cursor++ = static_cast<char>(0xE0 | (unit >> 12));
      *cursor++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *cursor++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  sink_->append(piece, static_cast<size_t>(cursor - piece));
}

void XmlStreamWriter::Handler::newLine() {
  ++currentLine_;
  emit("\n", 1);
}

void XmlStreamWriter::Handler::indent(unsigned level) {
  if (lastWhiteSpace_ != 0) {
    // Two spaces are one level; a text that ended in spaces indented already.
    const unsigned written = lastWhiteSpace_ / 2;
    lastWhiteSpace_ = 0;
    level = written < level ? level - written : 0;
  }
  for (unsigned index = 0; index < level; ++index) emit("  ", 2);
}

// What the serializer writes before a child element, an indented comment or
// a processing instruction at `level`.
void XmlStreamWriter::Handler::blockPrefix(unsigned level) {
  if (level == 1) newLine();
  newLine();
  indent(level);
}

// A child node of the innermost element begins: its start tag closes.
void XmlStreamWriter::Handler::openChild() {
  OpenElement& parent = open_.back();
  if (!parent.startTagOpen) return;
  parent.startTagOpen = false;
  if (isLive()) emit(">", 1);
}

void XmlStreamWriter::Handler::finishText() {
  if (!textOpen_) return;
  textOpen_ = false;
  if (!isLive()) return;
  if (heldLead_ != 0) {
    const XMLCh lead = heldLead_;
    heldLead_ = 0;
    format(&lead, 1, Escapes::Text);
  }
  bool lineFeed = false;
  unsigned lastWhiteSpace = 0;
  if (allSpaces_) {
    const size_t position = lastLineFeed_ != NoIndex ? lastLineFeed_ : lastReturn_;
    if (position != NoIndex) {
      lineFeed = true;
      lastWhiteSpace = static_cast<unsigned>(textLength_ - position);
    }
  }
  if (isHolding()) {
    entries_.push_back({EntryKind::Text, textBegin_, held_.size(), lineFeed, lastWhiteSpace});
  } else {
    lineFeedPrinted_ = lineFeed;
    lastWhiteSpace_ = lastWhiteSpace;
  }
}

void XmlStreamWriter::Handler::text(const XMLCh* chars, size_t length) {
  if (open_.empty() || rootDone_ || isSkipping()) return;
  writeText(chars, length);
  flushIfFull();
}

void XmlStreamWriter::Handler::writeText(const XMLCh* chars, size_t length) {
  openChild();
  if (!textOpen_) {
    textOpen_ = true;
    textLength_ = 0;
    lastLineFeed_ = lastReturn_ = NoIndex;
    allSpaces_ = true;
    heldLead_ = 0;
    textBegin_ = held_.size();
  }
  if (!isLive()) return;
  for (size_t index = 0; index < length; ++index) {
    const XMLCh unit = chars[index];
    if (unit == u'\n') {
      lastLineFeed_ = textLength_ + index;
    } else if (unit == u'\r') {
      lastReturn_ = textLength_ + index;
    } else if (allSpaces_ && !xercesc::XMLChar1_0::isWhitespace(unit)) {
      allSpaces_ = false;
    }
  }
  textLength_ += length;
  // A surrogate pair may be split between two events of one text node.
  std::u16string joined;
  const XMLCh* piece = chars;
  size_t pieceLength = length;
  if (heldLead_ != 0) {
    joined.assign(1, heldLead_);
    joined.append(chars, length);
    heldLead_ = 0;
    piece = joined.data();
    pieceLength = joined.size();
  }
  if (pieceLength > 0 && isHighSurrogate(piece[pieceLength - 1])) {
    heldLead_ = piece[pieceLength - 1];
    --pieceLength;
  }
  if (!isValid(piece, pieceLength)) {
    notWritable();
    return;
  }
  format(piece, pieceLength, Escapes::Text);
}

void XmlStreamWriter::Handler::cdata(const XMLCh* chars, size_t length) {
  if (open_.empty() || rootDone_ || isSkipping()) return;
  openChild();
  finishText();
  if (!isLive()) return;
  const size_t begin = held_.size();
  // Every character is representable in UTF-8: the serializer writes one
  // section (an empty one too) holding the text as it is.
  emit("<![CDATA[");
  format(chars, length, Escapes::None);
  emit("]]>");
  if (isHolding()) entries_.push_back({EntryKind::Cdata, begin, held_.size(), false, 0});
  flushIfFull();
}

void XmlStreamWriter::Handler::docComment(const XMLCh* const comment) {
  if (open_.empty() || rootDone_ || isSkipping()) return;
  openChild();
  finishText();
  OpenElement& parent = open_.back();
  const unsigned level = static_cast<unsigned>(open_.size());
  // Indented when an element stands among its siblings, before or after it.
  if (parent.comments == CommentLayout::Unknown && !regionOpen_) {
    const size_t index = regionCount_++;
    if (useAnswers_ && answersFrom != NoIndex && index >= answersFrom &&
        index - answersFrom < answers.size()) {
      parent.comments =
          answers[index - answersFrom] ? CommentLayout::Indented : CommentLayout::Inline;
    } else {
      regionOpen_ = true;
      regionIndex_ = index;
      regionRecording_ = !isLive();
      if (isHolding()) sink_ = &held_;
    }
  }
  if (!isLive()) return;
  const XMLSize_t length = xercesc::XMLString::stringLen(comment);
  if (!isValid(comment, length)) {
    notWritable();
    return;
  }
  const size_t begin = held_.size();
  if (!isHolding() && parent.comments == CommentLayout::Indented) blockPrefix(level);
  emit("<!--", 4);
  format(comment, length, Escapes::None);
  emit("-->", 3);
  if (isHolding()) entries_.push_back({EntryKind::Comment, begin, held_.size(), false, 0});
  flushIfFull();
}

void XmlStreamWriter::Handler::docPI(const XMLCh* const target, const XMLCh* const data) {
  if (open_.empty() || rootDone_ || isSkipping()) return;
  openChild();
  finishText();
  if (!isLive()) return;
  const XMLSize_t targetLength = xercesc::XMLString::stringLen(target);
  const XMLSize_t dataLength = xercesc::XMLString::stringLen(data);
  if (!isValid(target, targetLength) || !isValid(data, dataLength)) {
    notWritable();
    return;
  }
  const size_t begin = held_.size();
  if (!isHolding()) blockPrefix(static_cast<unsigned>(open_.size()));
  emit("<?", 2);
  format(target, targetLength, Escapes::None);
  if (dataLength > 0) {
    emit(" ", 1);
    format(data, dataLength, Escapes::None);
  }
  emit("?>", 2);
  if (isHolding()) entries_.push_back({EntryKind::Instruction, begin, held_.size(), false, 0});
  flushIfFull();
}

void XmlStreamWriter::Handler::resolveRegion(bool elementFollows) {
  if (!regionOpen_) return;
  regionOpen_ = false;
  open_.back().comments = elementFollows ? CommentLayout::Indented : CommentLayout::Inline;
  if (regionRecording_) {
    regionRecording_ = false;
    if (recordFrom_ != NoIndex && regionIndex_ >= recordFrom_)
      newAnswers_.push_back(elementFollows);
    return;
  }
  sink_ = &out_;
  replay(elementFollows);
  entries_.clear();
  held_.clear();
}

void XmlStreamWriter::Handler::replay(bool elementFollows) {
  const unsigned level = static_cast<unsigned>(open_.size());
  for (const Entry& entry : entries_) {
    switch (entry.kind) {
      case EntryKind::Text:
        lineFeedPrinted_ = entry.lineFeed;
        lastWhiteSpace_ = entry.lastWhiteSpace;
        break;
      case EntryKind::Cdata:
        break;
      case EntryKind::Comment:
        if (elementFollows) blockPrefix(level);
        break;
      case EntryKind::Instruction:
        blockPrefix(level);
        break;
    }
    emit(held_.data() + entry.begin, entry.end - entry.begin);
  }
}

XmlStreamWriter::Handler::Binding* XmlStreamWriter::Handler::findInTop(const XMLCh* prefix) {
  for (Binding& binding : bindings_.back()) {
    if (sameText(binding.prefix.c_str(), prefix)) return &binding;
  }
  return nullptr;
}

// The serializer keeps one map per element that declared something; a
// prefix mapped to nothing counts as not declared there.
bool XmlStreamWriter::Handler::isDefaultNamespaceDeclared() const {
  for (auto level = bindings_.rbegin(); level != bindings_.rend(); ++level) {
    for (const Binding& binding : *level) {
      if (binding.prefix.empty() && binding.bound) return true;
    }
  }
  return false;
}

bool XmlStreamWriter::Handler::isBindingActive(const XMLCh* prefix, const XMLCh* uri) const {
  for (auto level = bindings_.rbegin(); level != bindings_.rend(); ++level) {
    for (const Binding& binding : *level) {
      if (binding.bound && sameText(binding.prefix.c_str(), prefix)) {
        return sameText(binding.uri.c_str(), uri);
      }
    }
  }
  return false;
}

void XmlStreamWriter::Handler::bind(OpenElement& element, const XMLCh* prefix, const XMLCh* uri) {
  if (!element.namespacesPushed) {
    element.namespacesPushed = true;
    bindings_.emplace_back();
  }
  Binding* binding = findInTop(prefix);
  if (binding == nullptr) {
    bindings_.back().push_back({});
    binding = &bindings_.back().back();
    binding->prefix = prefix != nullptr ? prefix : u"";
  }
  binding->bound = uri != nullptr;
  binding->uri = uri != nullptr ? uri : u"";
}

void XmlStreamWriter::Handler::startElement(const xercesc::XMLElementDecl& elemDecl,
                                            const unsigned int urlId, const XMLCh* const elemPrefix,
                                            const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                                            const XMLSize_t attrCount, const bool isEmpty,
                                            const bool) {
  if (!bounds_.enterElement(elemPrefix, attrList, attrCount, isEmpty)) return;
  if (rootDone_ || isSkipping()) {
    if (!isEmpty) ++depth_;
    return;
  }
  ++depth_;
  const XMLCh* localName = elemDecl.getBaseName();
  const XMLCh* uri = nullptr;
  // The empty namespace's name is the empty text.
  uri = reader->getURIText(urlId);
  if (uri != nullptr && *uri == 0) uri = nullptr;
  const XMLCh* prefix =
      uri != nullptr && elemPrefix != nullptr && *elemPrefix != 0 ? elemPrefix : nullptr;
  std::u16string qualifiedName;
  if (prefix != nullptr) {
    qualifiedName.assign(prefix);
    qualifiedName.push_back(u':');
  }
  qualifiedName.append(localName);

  const XmlStreamEditor::Action action =
      editor_->startElement(qualifiedName.c_str(), localName, uri != nullptr ? uri : u"", depth_);
  // A refused document is still read to the end: one that is not well
  // formed either is reported as such.
  if (action == XmlStreamEditor::Action::Refuse) {
    if (failure_ == Result::Written) failure_ = Result::Refused;
    goDark();
  }
  if (open_.empty() && isLive() && xml11_) emit(Xml11Declaration);

  attributes_.clear();
  for (XMLSize_t index = 0; index < attrCount; ++index) {
    const xercesc::XMLAttr* attribute = attrList.elementAt(index);
    const XMLCh* attributePrefix = attribute->getPrefix();
    const XMLCh* attributeName = attribute->getName();
    const XMLCh* attributeUri = reader->getURIText(attribute->getURIId());
    if ((attributePrefix == nullptr || *attributePrefix == 0) &&
        xercesc::XMLString::equals(attributeName, xercesc::XMLUni::fgXMLNSString)) {
      attributeUri = xercesc::XMLUni::fgXMLNSURIName;
    }
    if (attributeUri != nullptr && *attributeUri == 0) attributeUri = nullptr;
    attributes_.push_back({attribute->getQName(), attributeName, attributePrefix, attributeUri,
                           attribute->getValue()});
  }
  // The DOM's attribute map keeps its attributes sorted by name. A few are
  // sorted in place; stable_sort would take a buffer for every element.
  auto before = [](const Attribute& left, const Attribute& right) {
    return xercesc::XMLString::compareString(left.qualifiedName, right.qualifiedName) < 0;
  };
  if (attributes_.size() <= 16) {
    for (size_t index = 1; index < attributes_.size(); ++index) {
      for (size_t place = index; place > 0 && before(attributes_[place], attributes_[place - 1]);
           --place) {
        std::swap(attributes_[place], attributes_[place - 1]);
      }
    }
  } else {
    std::stable_sort(attributes_.begin(), attributes_.end(), before);
  }
  writeStartTag(qualifiedName.c_str(), prefix, uri, attributes_);
  if (action != XmlStreamEditor::Action::Copy) skipDepth_ = depth_;
  if (action == XmlStreamEditor::Action::ReplaceText) {
    TranscodedString content(editor_->getText());
    writeText(content.getString(), xercesc::XMLString::stringLen(content.getString()));
  }
  if (isEmpty) {
    skipDepth_ = 0;
    writeEndTag();
    --depth_;
  }
  flushIfFull();
}

void XmlStreamWriter::Handler::writeStartTag(const XMLCh* qualifiedName, const XMLCh* prefix,
                                             const XMLCh* uri,
                                             const std::vector<Attribute>& attributes) {
  if (!open_.empty()) {
    openChild();
    finishText();
    resolveRegion(true);
    open_.back().comments = CommentLayout::Indented;
  }
  const unsigned level = static_cast<unsigned>(open_.size());
  open_.emplace_back();
  OpenElement& element = open_.back();
  element.name = qualifiedName;
  if (!isLive()) return;
  if (!lineFeedPrinted_) {
    if (level == 1) newLine();
    newLine();
  } else {
    lineFeedPrinted_ = false;
  }
  indent(level);
  element.nodeLine = currentLine_;
  emit("<", 1);
  formatName(qualifiedName);

  if ((uri != nullptr && *uri != 0) ||
      ((prefix == nullptr || *prefix == 0) && isDefaultNamespaceDeclared())) {
    const XMLCh* declared = prefix != nullptr ? prefix : u"";
    if (!isBindingActive(declared, uri)) {
      bind(element, declared, uri);
      emit(" xmlns");
      if (*declared != 0) {
        emit(":", 1);
        formatName(declared);
      }
      emit("=\"", 2);
      if (uri != nullptr) {
        format(uri, xercesc::XMLString::stringLen(uri), Escapes::Attribute);
      }
      emit("\"", 1);
    }
  }
  for (const Attribute& attribute : attributes) {
    if (attribute.uri != nullptr) {
      if (xercesc::XMLString::equals(attribute.uri, xercesc::XMLUni::fgXMLNSURIName)) {
        if (!element.namespacesPushed) {
          element.namespacesPushed = true;
          bindings_.emplace_back();
        }
        const XMLCh* declared =
            xercesc::XMLString::equals(attribute.qualifiedName, xercesc::XMLUni::fgXMLNSString)
                ? u""
                : attribute.localName;
        if (findInTop(declared) != nullptr) continue;
        bind(element, attribute.localName, attribute.value != nullptr ? attribute.value : u"");
      } else if (!xercesc::XMLString::equals(attribute.uri, xercesc::XMLUni::fgXMLURIName)) {
        if (attribute.prefix != nullptr && *attribute.prefix != 0 &&
            !isBindingActive(attribute.prefix, attribute.uri)) {
          bind(element, attribute.prefix, attribute.uri);
          emit(" xmlns:");
          formatName(attribute.prefix);
          emit("=\"", 2);
          format(attribute.uri, xercesc::XMLString::stringLen(attribute.uri), Escapes::Attribute);
          emit("\"", 1);
        }
      }
    }
    const XMLSize_t valueLength = xercesc::XMLString::stringLen(attribute.value);
    if (!isValid(attribute.value, valueLength)) {
      notWritable();
      return;
    }
    emit(" ", 1);
    formatName(attribute.qualifiedName);
    emit("=\"", 2);
    format(attribute.value, valueLength, Escapes::Attribute);
    emit("\"", 1);
  }
}

void XmlStreamWriter::Handler::endElement(const xercesc::XMLElementDecl&, const unsigned int,
                                          const bool, const XMLCh* const) {
  bounds_.leaveElement();
  if (depth_ == 0) return;
  if (rootDone_ || (skipDepth_ != 0 && depth_ > skipDepth_)) {
    --depth_;
    return;
  }
  if (depth_ == skipDepth_) skipDepth_ = 0;
  const char* child = editor_->getAppendedChild(depth_);
  if (child != nullptr) appendChild(child, editor_->getText());
  writeEndTag();
  --depth_;
  flushIfFull();
}

void XmlStreamWriter::Handler::appendChild(const char* name, const char* content) {
  TranscodedString childName(name);
  TranscodedString childText(content);
  writeStartTag(childName.getString(), nullptr, nullptr, {});
  writeText(childText.getString(), xercesc::XMLString::stringLen(childText.getString()));
  writeEndTag();
}

void XmlStreamWriter::Handler::writeEndTag() {
  finishText();
  resolveRegion(false);
  OpenElement& element = open_.back();
  const unsigned level = static_cast<unsigned>(open_.size() - 1);
  if (isLive()) {
    if (element.startTagOpen) {
      emit("/>", 2);
    } else {
      if (element.nodeLine != currentLine_) {
        if (!lineFeedPrinted_) {
          newLine();
        } else {
          lineFeedPrinted_ = false;
        }
        if (level == 0) newLine();
        indent(level);
      }
      emit("</", 2);
      formatName(element.name.c_str());
      emit(">", 1);
    }
  }
  if (element.namespacesPushed) bindings_.pop_back();
  open_.pop_back();
  if (open_.empty()) rootDone_ = true;
}

bool XmlStreamWriter::Handler::createReader() {
  reader = XmlSaxReader::create(&memory, &securityManager, this, this, this);
  return reader != nullptr;
}

void XmlStreamWriter::Handler::destroyReader() {
  XmlSaxReader::destroy(reader);
  reader = nullptr;
}

XmlStreamWriter::XmlStreamWriter() : handler_(new Handler()) { handler_->createReader(); }

XmlStreamWriter::~XmlStreamWriter() { handler_->destroyReader(); }

XmlStreamWriter::Result XmlStreamWriter::write(const char* path, unsigned long long size,
                                               XmlStreamEditor* editor, XmlWriteTarget* target) {
  if (path == nullptr || editor == nullptr || target == nullptr) return Result::NotWellFormed;
  if (handler_->reader == nullptr && !handler_->createReader()) return Result::NotWellFormed;
  return handler_->run(path, size, editor, target);
}
