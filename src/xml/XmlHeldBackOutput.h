#pragma once

// The bytes XmlStreamWriter has written and not yet handed to its target.
// They gather in the output until there are FlushSize of them; while the
// layout of what is being written is not known yet (whether a comment is
// indented depends on what follows it), they go to a held-back buffer
// instead, in pieces (nodes) whose layout is added when they are replayed
// into the output. What is held back is bounded by the writer, which reads
// getHeldSize().

#include <cstddef>
#include <string>
#include <vector>

class XmlWriteTarget;

class XmlHeldBackOutput {
 public:
  // Bytes gathered before they go to the target.
  static constexpr size_t FlushSize = size_t{1} << 16;

  enum class Kind { Text, Cdata, Comment, Instruction };
  // A node written into the held-back buffer: its kind, its bytes
  // [begin, end) and, for a text, what the serializer's layout learns from it.
  struct Node {
    Kind kind;
    size_t begin;
    size_t end;
    bool lineFeed;
    unsigned lastWhiteSpace;
  };

  XmlHeldBackOutput() = default;

  // Drops everything, held back or not, and writes into the output again.
  void clear();

  void append(const char* bytes, size_t size) { sink_->append(bytes, size); }
  void append(const char* bytes) { sink_->append(bytes); }
  // Where the bytes go now: the output or the held-back buffer.
  std::string& getSink() { return *sink_; }

  // From now on the bytes are held back.
  void hold() { sink_ = &held_; }
  bool isHolding() const { return sink_ == &held_; }
  size_t getHeldSize() const { return held_.size(); }
  // Records the held-back bytes from `begin` to now as one node.
  void keep(Kind kind, size_t begin, bool lineFeed = false, unsigned lastWhiteSpace = 0) {
    nodes_.push_back({kind, begin, held_.size(), lineFeed, lastWhiteSpace});
  }
  // Writes into the output again: for each node kept, in order, calls
  // `prefix(node)`, which may append its layout to the output, then appends
  // the node's bytes; then drops what was held back.
  template <typename Prefix>
  void replay(Prefix prefix);

  // True when the output holds FlushSize bytes or more.
  bool isFull() const { return out_.size() >= FlushSize; }
  // Hands the output to `target` and empties it. False when the target did not
  // take the bytes; the output then keeps them.
  bool flush(XmlWriteTarget* target);

 private:
  std::string out_;
  std::string held_;
  std::string* sink_ = &out_;
  std::vector<Node> nodes_;
};

template <typename Prefix>
void XmlHeldBackOutput::replay(Prefix prefix) {
  sink_ = &out_;
  for (const Node& node : nodes_) {
    prefix(node);
    out_.append(held_.data() + node.begin, node.end - node.begin);
  }
  nodes_.clear();
  held_.clear();
}
