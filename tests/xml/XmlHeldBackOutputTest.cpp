// The writer's output: what goes to the target and when, what is held back,
// and how held-back nodes come back with their layout.

#include "xml/XmlHeldBackOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/XmlWriteTarget.h"

namespace {

using Kind = XmlHeldBackOutput::Kind;

// Keeps each write as a string of its own, so a test sees both the bytes and how they were split
// into calls. With takes false it reports failure but still records what it was offered.
class RecordingTarget : public XmlWriteTarget {
 public:
  explicit RecordingTarget(bool takes = true) : takes_(takes) {}
  bool write(const char* bytes, size_t size) override {
    writes_.emplace_back(bytes, size);
    return takes_;
  }
  bool isDiscarding() const override { return false; }

  std::vector<std::string> writes_;

 private:
  bool takes_;
};

TEST(XmlHeldBackOutputTest, FlushHandsOverWhatWasWrittenOnce) {
  XmlHeldBackOutput output;
  RecordingTarget target;
  EXPECT_TRUE(output.flush(&target));
  EXPECT_TRUE(target.writes_.empty()) << "nothing written, nothing handed over";
  output.append("<m", 2);
  output.append(">");
  // The sink and both forms of append feed the same bytes in call order, so "<m", ">" and "t" come
  // out as "<m>t".
  output.getSink().append("t");
  EXPECT_TRUE(output.flush(&target));
  // The second flush has nothing left to give and makes no call, which is why a single write is
  // recorded.
  EXPECT_TRUE(output.flush(&target));
  EXPECT_EQ(target.writes_, std::vector<std::string>({"<m>t"}));
}

TEST(XmlHeldBackOutputTest, FullAtFlushSize) {
  XmlHeldBackOutput output;
  // One byte short of FlushSize. The next append reaches exactly FlushSize, so that size itself
  // already counts as full.
  const std::string almost(XmlHeldBackOutput::FlushSize - 1, 'x');
  output.append(almost.data(), almost.size());
  EXPECT_FALSE(output.isFull());
  output.append("x");
  EXPECT_TRUE(output.isFull());
  RecordingTarget target;
  EXPECT_TRUE(output.flush(&target));
  EXPECT_FALSE(output.isFull());
}

TEST(XmlHeldBackOutputTest, ATargetThatFailsLeavesTheBytes) {
  XmlHeldBackOutput output;
  output.append("<m/>");
  RecordingTarget failing(false);
  EXPECT_FALSE(output.flush(&failing));
  RecordingTarget target;
  // The failed flush dropped nothing, so the same four bytes are offered again in full.
  EXPECT_TRUE(output.flush(&target));
  EXPECT_EQ(failing.writes_, std::vector<std::string>({"<m/>"}));
  EXPECT_EQ(target.writes_, std::vector<std::string>({"<m/>"}));
}

TEST(XmlHeldBackOutputTest, HeldBackBytesWaitForTheReplay) {
  XmlHeldBackOutput output;
  output.append("<m>");
  EXPECT_FALSE(output.isHolding());
  output.hold();
  EXPECT_TRUE(output.isHolding());
  // The start must be taken before the node is appended: keep is given only where the node begins
  // among the held bytes, and the node runs from there to what is held at the call.
  size_t begin = output.getHeldSize();
  output.append("<!--c-->");
  output.keep(Kind::Comment, begin);
  begin = output.getHeldSize();
  output.getSink().append("\n  ");
  // The last two arguments come back as the node's lineFeed and lastWhiteSpace: "\n  " has a line
  // feed and two blanks after it, seen below as "text 1 2".
  output.keep(Kind::Text, begin, true, 2);
  begin = output.getHeldSize();
  output.append("<?p?>");
  output.keep(Kind::Instruction, begin);
  begin = output.getHeldSize();
  output.append("<![CDATA[x]]>");
  output.keep(Kind::Cdata, begin);
  // The sizes add up across nodes: 8 + 3 + 5 + 13 = 29 bytes.
  EXPECT_EQ(output.getHeldSize(), std::string("<!--c-->\n  <?p?><![CDATA[x]]>").size());

  RecordingTarget early;
  EXPECT_TRUE(output.flush(&early));
  EXPECT_EQ(early.writes_, std::vector<std::string>({"<m>"})) << "held back, not handed over";

  std::vector<std::string> seen;
  // The callback runs before its node's own bytes are put out, so what it appends lands in front
  // of them, as in "[c]<!--c-->". For CDATA it appends nothing, and that node follows the
  // instruction directly.
  output.replay([&](const XmlHeldBackOutput::Node& node) {
    switch (node.kind) {
      case Kind::Text:
        seen.push_back("text " + std::to_string(node.lineFeed) + " " +
                       std::to_string(node.lastWhiteSpace));
        output.append("[t]");
        break;
      case Kind::Cdata:
        seen.push_back("cdata");
        break;
      case Kind::Comment:
        seen.push_back("comment");
        output.append("[c]");
        break;
      case Kind::Instruction:
        seen.push_back("instruction");
        output.append("[i]");
        break;
    }
  });
  EXPECT_EQ(seen, std::vector<std::string>({"comment", "text 1 2", "instruction", "cdata"}));
  // The replay ends the hold, so the end tag appended next is ordinary output and needs no keep.
  EXPECT_FALSE(output.isHolding());
  EXPECT_EQ(output.getHeldSize(), 0u);
  output.append("</m>");
  RecordingTarget target;
  EXPECT_TRUE(output.flush(&target));
  EXPECT_EQ(target.writes_,
            std::vector<std::string>({"[c]<!--c-->[t]\n  [i]<?p?><![CDATA[x]]></m>"}));
}

TEST(XmlHeldBackOutputTest, AReplayTakesOnlyTheNodesSinceTheLast) {
  XmlHeldBackOutput output;
  output.hold();
  output.append("<!--a-->");
  // Zero is the right start here because nothing else is held yet.
  output.keep(Kind::Comment, 0);
  // A callback that appends nothing adds no layout, but the comment still moves to the output and
  // waits there for a flush.
  output.replay([](const XmlHeldBackOutput::Node&) {});
  output.hold();
  size_t begin = output.getHeldSize();
  output.append("<!--b-->");
  output.keep(Kind::Comment, begin);
  int calls = 0;
  output.replay([&](const XmlHeldBackOutput::Node&) { ++calls; });
  // If the first replay left its node in the list, this would count 2.
  EXPECT_EQ(calls, 1);
  RecordingTarget target;
  EXPECT_TRUE(output.flush(&target));
  EXPECT_EQ(target.writes_, std::vector<std::string>({"<!--a--><!--b-->"}));
}

TEST(XmlHeldBackOutputTest, ClearDropsEverything) {
  XmlHeldBackOutput output;
  output.append("<m>");
  output.hold();
  output.append("<!--c-->");
  output.keep(Kind::Comment, 0);
  // Must drop three things: bytes ready to go ("<m>"), bytes held back (the comment) and the
  // holding state itself.
  output.clear();
  EXPECT_FALSE(output.isHolding());
  EXPECT_EQ(output.getHeldSize(), 0u);
  int calls = 0;
  // A replay with no hold before it is allowed and calls nothing.
  output.replay([&](const XmlHeldBackOutput::Node&) { ++calls; });
  EXPECT_EQ(calls, 0);
  output.append("<n/>");
  RecordingTarget target;
  EXPECT_TRUE(output.flush(&target));
  EXPECT_EQ(target.writes_, std::vector<std::string>({"<n/>"}));
}

}  // namespace
