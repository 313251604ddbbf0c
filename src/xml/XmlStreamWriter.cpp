/*
 * Turns the reader's events for one document into the text of its root element, changed as an
 * editor decides. An event first closes the pending start tag and text node, then adds bytes to
 * output_, which flushIfFull hands to the target. All events share the stack open_, the line
 * counters and the whitespace last written, and these decide each line break and indent. When
 * bytes can no longer go out, the copy turns dark: reading continues without output, to learn how
 * held comments end and whether the document is well formed. run() keeps those answers for one
 * later copy.
 */
#include "xml/XmlStreamWriter.h"

// Implementation notes. The reader is XmlSaxHandler's, as XmlStreamScanner
// reads; its document events are the very events the DOM parser builds its
// tree from, so the writer follows the library's serializer (pretty printing,
// UTF-8, defaults kept) node by node over them: consecutive character events
// make one text node, each CDATA event one CDATA node, attributes are written
// sorted by name as the DOM's attribute map keeps them, and namespace
// declarations are made as the serializer makes them, from the scope of the
// prefixes bound so far (XmlNamespaceScope). Every text goes out escaped and
// encoded as the serializer's formatter does (XmlEscaper).
// What the serializer decides from a node's later siblings (whether a comment
// is indented) is held back in memory (XmlHeldBackOutput) until the next
// element sibling or the parent's end tag tells.

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "xml/TranscodedString.h"
#include "xml/XmlEscaper.h"
#include "xml/XmlHeldBackOutput.h"
#include "xml/XmlNamespaceScope.h"
#include "xml/XmlSaxHandler.h"
#include "xml/XmlStreamEditor.h"
#include "xml/XmlWriteTarget.h"

namespace {

// Has no line feed of its own: writeStartTag begins the root with one, whether or not this
// declaration precedes it.
const char Xml11Declaration[] = "<?xml version=\"1.1\" encoding=\"UTF-8\"?>";
// Stands for "no position" in a text and "no region number" alike.
constexpr size_t NoIndex = std::numeric_limits<size_t>::max();

bool isHighSurrogate(XMLCh unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

// One instance serves many copies. reset() clears the state of a copy, while answersPath_,
// answers_ and answersFrom_ outlive it to guide the next one.
class XmlStreamWriter::Handler : public XmlSaxHandler {
 public:
  // Reads the file `path`, or with a `source` the bytes it gives, which are
  // also the file `path`'s (for what a later copy of that file learns here).
  Result run(const char* path, XmlByteSource* source, unsigned long long inputSize,
             XmlStreamEditor* editor, XmlWriteTarget* target);

  // XMLDocumentHandler
  void docCharacters(const XMLCh* const chars, const XMLSize_t length,
                     const bool cdataSection) override {
    if (cdataSection) {
      cdata(chars, length);
    } else {
      text(chars, length);
    }
  }
  // Whitespace that the DTD makes ignorable is still a text node, and its line feeds count for the
  // layout as those of other text do.
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    text(chars, length);
  }
  void docComment(const XMLCh* const comment) override;
  void docPI(const XMLCh* const target, const XMLCh* const data) override;
  void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool,
                  const XMLCh* const) override;
  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool) override;

 private:
  enum class CommentLayout { Unknown, Indented, Inline };
  using Escapes = XmlEscaper::Escapes;
  using Kind = XmlHeldBackOutput::Kind;

  struct OpenElement {
    std::u16string name;
    // The value of currentLine_ when the start tag was written. The end tag gets a line of its own
    // only if currentLine_ has moved on since.
    int nodeLine = 0;
    bool startTagOpen = true;  // '>' not written yet: no child so far
    // Set when this element pushed a level on namespaces_, so that writeEndTag pops exactly what
    // was pushed.
    bool namespacesPushed = false;
    CommentLayout comments = CommentLayout::Unknown;
  };
  // The pointers are borrowed from the event's attribute list, so an entry is of use only while
  // that startElement call runs.
  struct Attribute {
    const XMLCh* qualifiedName;
    const XMLCh* localName;
    const XMLCh* prefix;
    const XMLCh* uri;
    const XMLCh* value;
  };

  void reset(XmlStreamEditor* editor, XmlWriteTarget* target, bool useAnswers);
  // A dark copy still keeps open_, depth_ and the region numbers up to date; only the output and
  // the layout state stand still.
  bool isLive() const { return !dark_; }
  // Inside the element whose content is replaced (its content, not its end).
  bool isSkipping() const { return skipDepth_ != 0 && depth_ >= skipDepth_; }
  // True while bytes are held back for a region. A region that is merely recorded learns its
  // answer and holds nothing.
  bool isHolding() const { return regionOpen_ && !regionRecording_; }
  // Ends the reading at once, whereas notWritable lets it run on in the dark, so that a document
  // that turns out not to be well formed is reported as that instead. Both keep the first failure.
  void stop(Result failure) {
    if (failure_ == Result::Written) failure_ = failure;
    stopReading();
  }
  void notWritable() {
    if (failure_ == Result::Written) failure_ = Result::NotWritable;
    goDark();
  }
  void goDark();
  void flushIfFull();

  void emit(const char* bytes, size_t size) { output_.append(bytes, size); }
  void emit(const char* bytes) { output_.append(bytes); }
  void format(const XMLCh* text, size_t length, Escapes escapes) {
    XmlEscaper::append(output_.getSink(), text, length, escapes, isVersion11());
  }
  void formatName(const XMLCh* name) {
    format(name, xercesc::XMLString::stringLen(name), Escapes::None);
  }
  bool isValid(const XMLCh* text, size_t length) const {
    return XmlEscaper::isWritable(text, length, isVersion11());
  }
  void newLine();
  void indent(unsigned level);
  void blockPrefix(unsigned level);

  void openChild();
  void finishText();
  void text(const XMLCh* chars, size_t length);
  void cdata(const XMLCh* chars, size_t length);
  void resolveRegion(bool elementFollows);
  void writeStartTag(const XMLCh* qualifiedName, const XMLCh* prefix, const XMLCh* uri,
                     const std::vector<Attribute>& attributes);
  void writeEndTag();
  void appendChild(const char* name, const char* content);
  void writeText(const XMLCh* chars, size_t length);

  void openNamespaces(OpenElement& element);
  void bind(OpenElement& element, const XMLCh* prefix, const XMLCh* uri);

  XmlStreamEditor* editor_ = nullptr;
  XmlWriteTarget* target_ = nullptr;
  bool rootDone_ = false;
  Result failure_ = Result::Written;
  bool dark_ = false;
  // Counts the source's open elements, skipped ones included. open_ holds only those being
  // written, among them an appended child, so the two sizes can differ.
  unsigned depth_ = 0;
  // The depth of the element whose content is dropped, or 0 for none; the root has depth 1.
  unsigned skipDepth_ = 0;
  XmlHeldBackOutput output_;

  // The serializer's layout state.
  int currentLine_ = 0;
  // The last text was blank and held a line break, so the next tag needs no line feed of its own.
  bool lineFeedPrinted_ = false;
  // Units from the last line break to the end of a blank text, the break included: a line feed and
  // four spaces give 5, which indent() halves to two levels.
  unsigned lastWhiteSpace_ = 0;
  std::vector<OpenElement> open_;
  XmlNamespaceScope namespaces_;
  std::vector<Attribute> attributes_;

  // The text node being written.
  bool textOpen_ = false;
  size_t textLength_ = 0;
  size_t lastLineFeed_ = NoIndex;
  size_t lastReturn_ = NoIndex;
  bool allSpaces_ = true;
  // The first half of a surrogate pair that ended an event, kept until the next event brings the
  // second half.
  XMLCh heldLead_ = 0;
  size_t textBegin_ = 0;

  // The held-back region of the innermost element, if any.
  bool regionOpen_ = false;
  bool regionRecording_ = false;
  size_t regionIndex_ = 0;
  // Numbers the regions in reading order. An element takes at most one number, at a comment that
  // comes before its first child element, so two copies agree on the numbers as long as the editor
  // makes the same choices in both.
  size_t regionCount_ = 0;
  bool useAnswers_ = false;
  size_t recordFrom_ = NoIndex;
  std::vector<bool> newAnswers_;
  // What the last incomplete copy learnt: the answer for every held-back
  // comment from the region numbered answersFrom_ on.
  std::string answersPath_;
  std::vector<bool> answers_;
  size_t answersFrom_ = NoIndex;
};

void XmlStreamWriter::Handler::reset(XmlStreamEditor* editor, XmlWriteTarget* target,
                                     bool useAnswers) {
  editor_ = editor;
  target_ = target;
  rootDone_ = dark_ = false;
  failure_ = Result::Written;
  depth_ = skipDepth_ = 0;
  output_.clear();
  currentLine_ = 0;
  lineFeedPrinted_ = false;
  lastWhiteSpace_ = 0;
  open_.clear();
  namespaces_.clear();
  textOpen_ = false;
  heldLead_ = 0;
  regionOpen_ = regionRecording_ = false;
  regionIndex_ = regionCount_ = 0;
  useAnswers_ = useAnswers;
  recordFrom_ = NoIndex;
  newAnswers_.clear();
}

XmlStreamWriter::Result XmlStreamWriter::Handler::run(const char* path, XmlByteSource* source,
                                                      unsigned long long inputSize,
                                                      XmlStreamEditor* editor,
                                                      XmlWriteTarget* target) {
  // Answers count only for the path they were learnt from, compared as text, and only for the very
  // next copy: they are cleared below once the reading ends.
  const bool useAnswers = answersFrom_ != NoIndex && answersPath_ == path;
  reset(editor, target, useAnswers);
  editor->startDocument();
  if (!useAnswers) {
    answers_.clear();
    answersFrom_ = NoIndex;
  }
  const bool ok =
      (source != nullptr ? read(source, path, inputSize) : read(path, inputSize)) && rootDone_;
  answers_.clear();
  answersFrom_ = NoIndex;
  // Tested before ok because stop() cuts the reading short, which would otherwise pass for a
  // document that is not well formed.
  if (failure_ == Result::TargetFailed) return failure_;
  if (!ok) return Result::NotWellFormed;
  // Refused and NotWritable turn the copy dark too, so they must be told apart before dark_ is
  // taken to mean Incomplete.
  if (failure_ != Result::Written) return failure_;
  if (dark_) {
    // What the next copy of this file needs to know.
    answersPath_ = path;
    answers_.swap(newAnswers_);
    answersFrom_ = recordFrom_;
    return Result::Incomplete;
  }
  // What never filled the output is still in memory and goes out here.
  return output_.flush(target_) ? Result::Written : Result::TargetFailed;
}

// Regions settled before this point were short enough to hold, and the next copy can hold them
// again. Recording therefore starts at the open region, or at the next number if none is open:
// with regions 0 to 4 settled and 5 open, recordFrom_ is 5.
void XmlStreamWriter::Handler::goDark() {
  if (dark_) return;
  dark_ = true;
  recordFrom_ = regionOpen_ ? regionIndex_ : regionCount_;
  if (regionOpen_) regionRecording_ = true;
  output_.clear();
}

void XmlStreamWriter::Handler::flushIfFull() {
  if (dark_) return;
  // Exactly 1048576 held bytes still pass; one more gives up this copy's output, which keeps
  // memory bounded when a comment is followed by a long run without an element.
  if (output_.getHeldSize() > HeldBackLimit) {
    goDark();
    return;
  }
  if (!output_.isFull()) return;
  if (!output_.flush(target_)) {
    stop(Result::TargetFailed);
    return;
  }
  // The target no longer keeps what it gets, so the rest is read only for its answers and its
  // well-formedness.
  if (target_->isDiscarding()) goDark();
}

// Counts only line feeds made for layout. Those inside a text do not move currentLine_, which is
// why an element holding just a text of several lines gets its end tag right after it.
void XmlStreamWriter::Handler::newLine() {
  ++currentLine_;
  emit("\n", 1);
}

void XmlStreamWriter::Handler::indent(unsigned level) {
  if (lastWhiteSpace_ != 0) {
    // Two spaces are one level; a text that ended in spaces indented already.
    const unsigned written = lastWhiteSpace_ / 2;
    // The blanks count for one indent only. With 5 units before level 3, two levels stand already
    // and one pair of spaces is added.
    lastWhiteSpace_ = 0;
    level = written < level ? level - written : 0;
  }
  for (unsigned index = 0; index < level; ++index) emit("  ", 2);
}

// What the serializer writes before a child element, an indented comment or
// a processing instruction at `level`.
void XmlStreamWriter::Handler::blockPrefix(unsigned level) {
  // Children of the root get an empty line before them. Unlike writeStartTag, this ignores
  // lineFeedPrinted_, so a line break already in the text does not save these line feeds.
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

// Called when a node other than text begins or the element ends. Only a text made wholly of
// whitespace with a line break in it passes a layout on; other text resets both values.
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
    // A carriage return counts only in a text without a line feed.
    const size_t position = lastLineFeed_ != NoIndex ? lastLineFeed_ : lastReturn_;
    if (position != NoIndex) {
      lineFeed = true;
      lastWhiteSpace = static_cast<unsigned>(textLength_ - position);
    }
  }
  // While a region is held, the comments before this text have no layout yet, so its effect is
  // stored with the node and applied in order by resolveRegion.
  if (isHolding()) {
    output_.keep(Kind::Text, textBegin_, lineFeed, lastWhiteSpace);
  } else {
    lineFeedPrinted_ = lineFeed;
    lastWhiteSpace_ = lastWhiteSpace;
  }
}

// Entry for the document's own text. The writer's text goes to writeText directly, since a
// replacement is written when skipDepth_ already shuts the old content out.
void XmlStreamWriter::Handler::text(const XMLCh* chars, size_t length) {
  if (open_.empty() || rootDone_ || isSkipping()) return;
  writeText(chars, length);
  flushIfFull();
}

void XmlStreamWriter::Handler::writeText(const XMLCh* chars, size_t length) {
  // Runs for an empty text as well, so an element whose text is replaced by nothing ends as
  // <a></a>, not as <a/>.
  openChild();
  if (!textOpen_) {
    textOpen_ = true;
    textLength_ = 0;
    lastLineFeed_ = lastReturn_ = NoIndex;
    allSpaces_ = true;
    heldLead_ = 0;
    textBegin_ = output_.getHeldSize();
  }
  if (!isLive()) return;
  // Positions count from the start of the node, not of the event. After an event of 2 units, a
  // line feed that opens the next one is at position 2.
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
  // U+1F600 cut in two arrives as D83D at the end of one event and DE00 at the start of the next;
  // both are then checked and encoded together.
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
  // The held size before the first byte marks where the node starts, for keep(). The same is done
  // for comments and instructions.
  const size_t begin = output_.getHeldSize();
  // Every character is representable in UTF-8: the serializer writes one
  // section (an empty one too) holding the text as it is.
  emit("<![CDATA[");
  format(chars, length, Escapes::None);
  emit("]]>");
  if (isHolding()) output_.keep(Kind::Cdata, begin);
  flushIfFull();
}

void XmlStreamWriter::Handler::docComment(const XMLCh* const comment) {
  if (open_.empty() || rootDone_ || isSkipping()) return;
  // The '>' and the pending text must be out before hold() starts a region, or they would become
  // part of it.
  openChild();
  finishText();
  OpenElement& parent = open_.back();
  const unsigned level = static_cast<unsigned>(open_.size());
  // Indented when an element stands among its siblings, before or after it.
  if (parent.comments == CommentLayout::Unknown && !regionOpen_) {
    const size_t index = regionCount_++;
    // With answersFrom_ 3 and two answers, region 3 takes the first and region 4 the second, while
    // regions 2 and 5 are held back as usual.
    if (useAnswers_ && answersFrom_ != NoIndex && index >= answersFrom_ &&
        index - answersFrom_ < answers_.size()) {
      parent.comments =
          answers_[index - answersFrom_] ? CommentLayout::Indented : CommentLayout::Inline;
    } else {
      regionOpen_ = true;
      regionIndex_ = index;
      regionRecording_ = !isLive();
      if (isHolding()) output_.hold();
    }
  }
  // Comes after the numbering, because a dark copy has to count and record its regions too.
  if (!isLive()) return;
  const XMLSize_t length = xercesc::XMLString::stringLen(comment);
  if (!isValid(comment, length)) {
    notWritable();
    return;
  }
  const size_t begin = output_.getHeldSize();
  // A held comment gets its line feeds and indent in resolveRegion instead, once its layout is
  // known.
  if (!isHolding() && parent.comments == CommentLayout::Indented) blockPrefix(level);
  emit("<!--", 4);
  format(comment, length, Escapes::None);
  emit("-->", 3);
  if (isHolding()) output_.keep(Kind::Comment, begin);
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
  const size_t begin = output_.getHeldSize();
  // An instruction is indented whatever follows it. Inside a region it still has to wait, since
  // its indent depends on the whitespace state that the nodes before it leave.
  if (!isHolding()) blockPrefix(static_cast<unsigned>(open_.size()));
  emit("<?", 2);
  format(target, targetLength, Escapes::None);
  if (dataLength > 0) {
    emit(" ", 1);
    format(data, dataLength, Escapes::None);
  }
  emit("?>", 2);
  if (isHolding()) output_.keep(Kind::Instruction, begin);
  flushIfFull();
}

// Must run while the parent is still open_.back(): before a child is pushed, or before the element
// itself is popped. A region thus never reaches into a child element, and one set of region fields
// is enough.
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
  const unsigned level = static_cast<unsigned>(open_.size());
  // Walks the held nodes in order and makes up the layout they missed. In <a><!--x-->, a line
  // feed, two spaces, <!--y--><b/>, the text leaves 3 units, so y gets its two line feeds but no
  // further indent.
  output_.replay([&](const XmlHeldBackOutput::Node& node) {
    switch (node.kind) {
      case Kind::Text:
        lineFeedPrinted_ = node.lineFeed;
        lastWhiteSpace_ = node.lastWhiteSpace;
        break;
      case Kind::Cdata:
        // A CDATA section leaves the state of the text before it untouched, just as when it is
        // written directly.
        break;
      case Kind::Comment:
        if (elementFollows) blockPrefix(level);
        break;
      case Kind::Instruction:
        blockPrefix(level);
        break;
    }
  });
}

// The serializer keeps one map per element that declared something.
void XmlStreamWriter::Handler::openNamespaces(OpenElement& element) {
  // An element may declare several prefixes, but they share one level.
  if (element.namespacesPushed) return;
  element.namespacesPushed = true;
  namespaces_.pushLevel();
}

void XmlStreamWriter::Handler::bind(OpenElement& element, const XMLCh* prefix, const XMLCh* uri) {
  openNamespaces(element);
  namespaces_.declare(prefix, uri);
}

void XmlStreamWriter::Handler::startElement(const xercesc::XMLElementDecl& elemDecl,
                                            const unsigned int urlId, const XMLCh* const elemPrefix,
                                            const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                                            const XMLSize_t attrCount, const bool isEmpty,
                                            const bool) {
  // An element the bounds turn down is neither counted nor written.
  if (!getBounds().enterElement(elemPrefix, attrList, attrCount, isEmpty)) return;
  if (rootDone_ || isSkipping()) {
    // An empty element brings no endElement event, so counting it would leave depth_ one too high.
    if (!isEmpty) ++depth_;
    return;
  }
  ++depth_;
  const XMLCh* localName = elemDecl.getBaseName();
  const XMLCh* uri = nullptr;
  // The empty namespace's name is the empty text.
  uri = getUriText(urlId);
  if (uri != nullptr && *uri == 0) uri = nullptr;
  // A prefix without a namespace is dropped, and the element goes out under its local name alone.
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
  if (open_.empty() && isLive() && isVersion11()) emit(Xml11Declaration);

  attributes_.clear();
  for (XMLSize_t index = 0; index < attrCount; ++index) {
    const xercesc::XMLAttr* attribute = attrList.elementAt(index);
    const XMLCh* attributePrefix = attribute->getPrefix();
    const XMLCh* attributeName = attribute->getName();
    const XMLCh* attributeUri = getUriText(attribute->getURIId());
    // A plain xmlns has no prefix to mark it as a declaration, so it is given the namespace by
    // which writeStartTag recognizes one.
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
    // Swapping only when a name is strictly smaller keeps equal names in their order, as
    // stable_sort does for the longer lists.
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
  // Set after the start tag, which is written for each action; from here on the element's own
  // content is ignored.
  if (action != XmlStreamEditor::Action::Copy) skipDepth_ = depth_;
  if (action == XmlStreamEditor::Action::ReplaceText) {
    TranscodedString content(editor_->getText());
    writeText(content.getString(), xercesc::XMLString::stringLen(content.getString()));
  }
  // Does here what endElement does for other elements, since no such event will come.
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
    // Follows finishText so that the last text is part of the region when it is replayed. This
    // element is the sibling that makes the held comments indented.
    resolveRegion(true);
    open_.back().comments = CommentLayout::Indented;
  }
  const unsigned level = static_cast<unsigned>(open_.size());
  open_.emplace_back();
  // Taken after emplace_back, which may move the stack and invalidate earlier references into it.
  OpenElement& element = open_.back();
  element.name = qualifiedName;
  // A dark copy still pushes the element, so that its end finds an entry to pop and its comments
  // find their parent.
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

  // The second case undoes an inherited default: in <a xmlns="u"><b xmlns="">, b has no namespace,
  // so xmlns="" has to be written for it.
  if ((uri != nullptr && *uri != 0) ||
      ((prefix == nullptr || *prefix == 0) && namespaces_.isDefaultDeclared())) {
    const XMLCh* declared = prefix != nullptr ? prefix : u"";
    if (!namespaces_.isInScope(declared, uri)) {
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
        openNamespaces(element);
        const XMLCh* declared =
            xercesc::XMLString::equals(attribute.qualifiedName, xercesc::XMLUni::fgXMLNSString)
                ? u""
                : attribute.localName;
        // The declaration may be out already, for the element's own name or for an attribute
        // sorted before it; writing it again would repeat an attribute.
        if (namespaces_.isDeclaredHere(declared)) continue;
        bind(element, attribute.localName, attribute.value != nullptr ? attribute.value : u"");
      } else if (!xercesc::XMLString::equals(attribute.uri, xercesc::XMLUni::fgXMLURIName)) {
        // Attributes come sorted, so a:x is reached before xmlns:a. If the prefix is not in scope
        // yet, its declaration is written here, ahead of the attribute.
        if (attribute.prefix != nullptr && *attribute.prefix != 0 &&
            !namespaces_.isInScope(attribute.prefix, attribute.uri)) {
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
      // The half-written tag goes when the output is cleared. The element stays in open_, so its
      // end event still matches.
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
  getBounds().leaveElement();
  if (depth_ == 0) return;
  // Ends of elements inside dropped content only lower the depth; the end of the replaced element
  // itself passes on to be written.
  if (rootDone_ || (skipDepth_ != 0 && depth_ > skipDepth_)) {
    --depth_;
    return;
  }
  if (depth_ == skipDepth_) skipDepth_ = 0;
  // Asked in a dark copy too: an appended child is an element after the held comments, so it
  // settles their region as indented.
  const char* child = editor_->getAppendedChild(depth_);
  if (child != nullptr) appendChild(child, editor_->getText());
  writeEndTag();
  --depth_;
  flushIfFull();
}

// Raises open_ but not depth_, as no event belongs to this child. The converted name and text live
// until the child is complete.
void XmlStreamWriter::Handler::appendChild(const char* name, const char* content) {
  TranscodedString childName(name);
  TranscodedString childText(content);
  writeStartTag(childName.getString(), nullptr, nullptr, {});
  writeText(childText.getString(), xercesc::XMLString::stringLen(childText.getString()));
  writeEndTag();
}

void XmlStreamWriter::Handler::writeEndTag() {
  finishText();
  // No element followed the held comments, so they stay inline.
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
  if (element.namespacesPushed) namespaces_.popLevel();
  open_.pop_back();
  // From here on, events after the root are ignored; run() takes a document that never gets this
  // far as not well formed.
  if (open_.empty()) rootDone_ = true;
}

// A reader that cannot be made is not reported here; write() asks for it again and then fails.
XmlStreamWriter::XmlStreamWriter() : handler_(new Handler()) { handler_->createReader(); }

XmlStreamWriter::~XmlStreamWriter() { handler_->destroyReader(); }

XmlStreamWriter::Result XmlStreamWriter::write(const char* path, unsigned long long size,
                                               XmlStreamEditor* editor, XmlWriteTarget* target) {
  if (path == nullptr || editor == nullptr || target == nullptr) return Result::NotWellFormed;
  if (!handler_->createReader()) return Result::NotWellFormed;
  return handler_->run(path, nullptr, size, editor, target);
}

XmlStreamWriter::Result XmlStreamWriter::write(XmlByteSource* source, unsigned long long size,
                                               const char* sameAs, XmlStreamEditor* editor,
                                               XmlWriteTarget* target) {
  if (source == nullptr || sameAs == nullptr || editor == nullptr || target == nullptr) {
    return Result::NotWellFormed;
  }
  if (!handler_->createReader()) return Result::NotWellFormed;
  // sameAs takes the place of the path, so the answers are filed under the name by which the next
  // write() of that file looks them up.
  return handler_->run(sameAs, source, size, editor, target);
}
