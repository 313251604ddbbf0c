#pragma once

// What one parse may cost, measured while the scanner reads: how deep the
// elements nest and how much text entity references and attributes (names and
// values, defaults included) add. Both the DOM parser and the stream scanner
// apply the same bounds, so a file is refused by both or by neither.
//
// Reference counting alone lets one large entity used many times turn a small
// file into hundreds of megabytes; counting characters keeps what a file can
// expand to proportional to its size, and with it the size of its tree.
// Attribute names and a fixed overhead per attribute count because a DTD can
// give every element many empty defaults. Checking depth at each start tag stops a deeply nested
// file after MaxNestingDepth elements instead of reading it all.
//
// What no event shows is bounded by memory: the parser's memory may hold
// MemoryPerCharacter bytes for every character of the file and of the text
// limit (getMemoryBudget), several times what any tree within the text limit
// takes, in blocks no larger than a text within the limit needs, so only a
// file that expands inside one start tag (an attribute value using a large
// entity many times) reaches it, on either path.
//
// Whatever the budget the size allows, no parse holds more than a fixed
// ceiling: TreeMemoryCeiling for a tree, StreamMemoryCeiling for a stream,
// which holds one start tag, one text piece and the DTD at a time.
//
// The DOM keeps an element's attributes in a sorted array and looks each new
// one up among those before it, so an element's attributes cost time
// quadratic in their number: past MaxAttributesPerElement (defaults
// included) an element is refused, which keeps the cost linear in the size.
//
// It also refuses an element named with the reserved prefix xmlns, which the
// library lets through: its tree would be written back with a declaration of
// that prefix, and the rewritten file would no longer parse.

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/util/RefVectorOf.hpp>

#include <cstddef>

class XmlParseBounds {
 public:
  // Deepest element nesting a file may have.
  static constexpr unsigned MaxNestingDepth = 1000;
  // Characters that attribute values and expanded entities may hold in all:
  // this many per byte of the file, plus the allowance.
  static constexpr unsigned long long TextPerInputByte = 8;
  static constexpr unsigned long long TextAllowance = 1u << 18;
  // What each attribute counts besides its name and value: it costs a node
  // of its own, and the library takes time for each one.
  static constexpr unsigned long long AttributeOverhead = 16;
  // Trees take at most about 100 bytes per character of file and text.
  static constexpr unsigned long long MemoryPerCharacter = 256;
  // The most any parse may hold, whatever the file's size.
  static constexpr unsigned long long TreeMemoryCeiling = 1ull << 30;
  static constexpr unsigned long long StreamMemoryCeiling = 12ull << 20;
  // Attributes one element may have, defaults included.
  static constexpr unsigned MaxAttributesPerElement = 1000;

  // Which bound a refused file passed, for a message that names it.
  enum class Bound {
    None,        // none (also for a refusal that is no bound, such as the xmlns prefix)
    Nesting,     // MaxNestingDepth
    Attributes,  // MaxAttributesPerElement
    Text,        // the text limit
    Memory,      // the memory budget (told by the parser's memory, not here)
  };

  XmlParseBounds() = default;

  // Bytes a parse of a file of `inputSize` bytes into a tree may hold.
  static unsigned long long getMemoryBudget(unsigned long long inputSize);
  // The same for a parse that builds nothing.
  static unsigned long long getStreamMemoryBudget(unsigned long long inputSize);
  // The largest block of memory such a parse may ask for: four times the
  // largest buffer (UTF-16, grown by doubling) that a text within the limit
  // needs.
  static unsigned long long getLargestBlock(unsigned long long inputSize);

  // Starts the count for a file of `inputSize` bytes.
  void start(unsigned long long inputSize);
  // Called at every start tag with the element's prefix (may be null) and its
  // attributes (defaults included). False when the element nests too deep,
  // has the prefix xmlns or too many attributes, or the text passed the
  // bound; the parse must then stop.
  bool enterElement(const XMLCh* prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                    XMLSize_t count, bool isEmpty);
  // Called at every end tag of a non-empty element.
  void leaveElement();
  // Called at every entity reference in content with the entity's value
  // length. False when the text passed the bound.
  bool addEntityText(XMLSize_t length);

  // True once the file was refused since start().
  bool isRefused() const { return refused_; }
  // The bound that refused it; None when nothing did.
  Bound getPassedBound() const { return passed_; }

 private:
  bool addText(unsigned long long length);

  unsigned depth_ = 0;
  unsigned long long text_ = 0;
  unsigned long long textLimit_ = 0;
  bool refused_ = false;
  Bound passed_ = Bound::None;
};
