// The streaming feed reader must read every feed as the tree walk does.

#include "updater/FeedReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "http/BodyCheck.h"
#include "support/files/TempDir.h"
#include "updater/FeedItems.h"
#include "xml/XmlParseBounds.h"

namespace {

// Everything a check takes from a read, in one text.
std::string describe(bool read, const FeedItems& items) {
  // The order of these checks matters: the content of items is only looked at after a read that
  // succeeded and found a channel. Two failed reads therefore compare equal whatever they left in
  // their FeedItems.
  if (!read) return "not a feed";
  if (!items.hasChannel()) return "no channel";
  std::string text = "time [" + std::string(items.getTime()) + "]";
  for (size_t index = 0; index < items.getItemCount(); ++index) {
    const FeedItems::Item item = items.getItem(index);
    // The lengths are printed beside the texts, so a length that disagrees with its text shows up
    // as a difference too. A missing title and an empty one print the same brackets, and only the
    // "(no title)" mark tells them apart.
    text += "\nitem " + std::string(item.hasTitle ? "" : "(no title) ") + "[" + item.title + "] [" +
            item.link + "] " + std::to_string(item.version) + " " +
            std::to_string(item.titleLength) + "/" + std::to_string(item.linkLength);
    // A mark is added only when its flag is set, so an item without checks ends after its lengths.
    // A good field prints its value and a malformed one a question mark: "size 7" against "size?".
    if (item.versionUnread) text += " version?";
    if (item.hasSha256) text += " sha256 " + BodyCheck::toHex(item.sha256);
    if (item.badSha256) text += " sha256?";
    if (item.hasSize) text += " size " + std::to_string(item.size);
    if (item.badSize) text += " size?";
  }
  return text;
}

// The arguments go in unescaped, so a caller can pass markup or entity references as well as text:
// a version of "1<b>2</b>3" becomes nested elements.
std::string item(const std::string& title, const std::string& link, const std::string& version) {
  return "<item><title>" + title + "</title><link>" + link + "</link><version>" + version +
         "</version></item>";
}

std::string feed(const std::string& items) { return "<rss><channel>" + items + "</channel></rss>"; }

// Runs one feed text through both readers and hands back two descriptions to compare. The tree
// walk serves as the reference, so a test can check a feed without spelling out the expected
// result.
class FeedReaderTest : public ::testing::Test {
 protected:
  // The streamed read and the tree read of `content`, each described.
  std::pair<std::string, std::string> readBoth(const std::string& content) {
    // Each call writes to the same file name, so the feed of the call before is replaced and both
    // reads below see the same bytes.
    dir_.write("autoupdate.xml", content);
    const std::string path = dir_.file("autoupdate.xml");
    // Fresh items for each read keep earlier results out of the comparison. The reader itself is
    // the fixture's and stays the same from call to call.
    FeedItems streamed, built;
    const bool streamRead = reader_.read(path.c_str(), &streamed);
    const bool treeRead = FeedReader::readTree(path.c_str(), &built);
    return {describe(streamRead, streamed), describe(treeRead, built)};
  }

  TempDir dir_;
  // Kept for the whole test on purpose: a test that reads several feeds also checks that the
  // reader starts clean after each of them. readTree needs no such object.
  FeedReader reader_;
};

// Feeds where an event-driven read could easily drift from a walk over a finished tree: odd letter
// case, fields at the wrong depth, repeated fields, text in pieces, entities, namespaces,
// encodings and cuts at length limits.
TEST_F(FeedReaderTest, ReadsTrickyFeedsAsTheTreeWalkDoes) {
  struct Case {
    const char* name;
    std::string content;
    std::string expected;  // empty: only the two reads are compared
  };
  // Titles on both sides of a length limit, and one far past it. The two reads have to cut at the
  // same byte.
  const std::string cut254(254, 't'), cut255(255, 't'), long2000(2000, 't');
  // Two-byte characters: a cut falls inside one of them.
  std::string wide;
  for (int n = 0; n < 600; ++n) wide += "\xc3\xa9";
  // A character outside the BMP (a surrogate pair in UTF-16) right at the
  // limit of what the reader keeps.
  const std::string pairAtLimit = std::string(1023, 'p') + "\xf0\x9f\x97\xba" + "tail";
  // With 1022 letters before it the pair takes UTF-16 units 1023 and 1024. With the 1023 letters
  // above it takes 1024 and 1025, so a limit of 1024 units would split it.
  const std::string pairBefore = std::string(1022, 'p') + "\xf0\x9f\x97\xba" + "tail";
  std::string manyItems;
  for (int n = 0; n < 50; ++n) {
    manyItems +=
        item("m" + std::to_string(n) + ".map", "http://h/" + std::to_string(n), std::to_string(n));
  }
  const Case cases[] = {
      {"plain",
       "<rss><channel><time>12-05-01 10:00:00</time>" + item("a.map", "http://h/a", "3") +
           "</channel></rss>",
       "time [12-05-01 10:00:00]\nitem [a.map] [http://h/a] 3 5/10"},
      {"many items", feed(manyItems), ""},
      {"letter case",
       "<RSS><Channel><TIME>t</TIME><ITEM><TITLE>a</TITLE><LiNk>l</LiNk>"
       "<VERSION>4</VERSION></ITEM><Item><title>b</title></Item></Channel></RSS>",
       "time [t]\nitem [a] [l] 4 1/1\nitem [b] [] 0 1/0"},
      {"kelvin sign in link",
       feed("<item><title>a</title><lin\xe2\x84\xaa>l</lin\xe2\x84\xaa>"
            "</item>"),
       ""},
      {"dotted capital I", feed("<\xc4\xb0tem><title>a</title></\xc4\xb0tem>"), ""},
      {"long s in title", feed("<item><\xc5\xbftitle>x</\xc5\xbftitle><title>a</title></item>"),
       ""},
      {"no channel", "<rss><item><title>a</title></item></rss>", "no channel"},
      {"root is no rss", "<feed><channel><item><title>a</title></item></channel></feed>",
       "time []\nitem [a] [] 0 1/0"},
      {"second channel ignored",
       "<rss><channel><time>1</time></channel><channel><time>2</time>" + item("b", "l", "1") +
           "</channel></rss>",
       "time [1]"},
      {"channel deeper down", "<rss><x><channel>" + item("a", "l", "1") + "</channel></x></rss>",
       "no channel"},
      {"items deeper down",
       "<rss><channel><group>" + item("a", "l", "1") + "</group>" + item("b", "m", "2") +
           "</channel></rss>",
       "time []\nitem [b] [m] 2 1/1"},
      {"first time counts", "<rss><channel><time>one</time><time>two</time></channel></rss>",
       "time [one]"},
      {"time cut to 49", "<rss><channel><time>" + std::string(60, '9') + "</time></channel></rss>",
       "time [" + std::string(49, '9') + "]"},
      {"first of each field counts",
       feed("<item><title>a</title><title>b</title><link>l1</link><link>l2</link>"
            "<version>1</version><version>2</version></item>"),
       "time []\nitem [a] [l1] 1 1/2"},
      {"fields deeper down count not",
       feed("<item><x><title>a</title></x><link><title>b</title>l</link></item>"),
       "time []\nitem (no title) [] [bl] 0 0/2"},
      {"text of nested elements joined", feed("<item><title>a<b>b<c>c</c></b>d</title></item>"),
       "time []\nitem [abcd] [] 0 4/0"},
      {"cdata, comments and pis",
       feed("<item><title>a<![CDATA[<b>]]><!-- c -->c<?p x?>d</title>"
            "</item>"),
       "time []\nitem [a<b>cd] [] 0 6/0"},
      {"entities",
       "<!DOCTYPE rss [<!ENTITY t \"from entity\"><!ENTITY i \"<item><title>e</title>"
       "</item>\">]><rss><channel>&i;<item><title>&t;&amp;&#65;</title></item>"
       "</channel></rss>",
       "time []\nitem [e] [] 0 1/0\nitem [from entity&A] [] 0 13/0"},
      {"element content whitespace",
       "<!DOCTYPE rss [<!ELEMENT rss (channel)><!ELEMENT channel (item)*>"
       "<!ELEMENT item (title)><!ELEMENT title (b)*><!ELEMENT b (#PCDATA)>]>"
       "<rss>\n <channel>\n  <item>\n   <title> <b>x</b> </title>\n  </item>\n </channel>\n</rss>",
       ""},
      {"default attributes",
       "<!DOCTYPE rss [<!ATTLIST item a CDATA \"d\">]>" + feed(item("a", "l", "1")), ""},
      {"namespaces",
       "<rss xmlns=\"urn:d\" xmlns:p=\"urn:p\"><channel><p:item><title>p</title></p:item>"
       "<item><p:title>x</p:title><title>a</title></item></channel></rss>",
       "time []\nitem [a] [] 0 1/0"},
      {"prefixed channel",
       "<r xmlns:p=\"urn:p\"><p:channel>" + item("a", "l", "1") + "</p:channel></r>", "no channel"},
      {"title of 254 bytes", feed(item(cut254, "l", "1")), ""},
      {"title of 255 bytes", feed(item(cut255, "l", "1")), ""},
      {"title of 2000 bytes", feed(item(long2000, "l", "1")), ""},
      {"wide characters cut", feed(item(wide, wide, "1")), ""},
      {"surrogate pair at the limit", feed(item(pairAtLimit, "l", "1")), ""},
      {"surrogate pair before the limit", feed(item(pairBefore, "l", "1")), ""},
      {"link of 255 bytes", feed(item("a", std::string(255, 'l'), "1")), ""},
      {"link of 256 bytes", feed(item("a", std::string(256, 'l'), "1")), ""},
      {"numbers",
       feed(item("a", "", " \t\n12") + item("b", "", "0x1F") + item("c", "", "010") +
            item("d", "", "-1") + item("e", "", "-0") + item("f", "", "99999999999") +
            item("g", "", "+5") + item("h", "", "5abc") + item("i", "", "") +
            item("j", "", "2147483647") + item("k", "", "2147483648") + item("l", "", "0x") +
            item("m", "", "08") + item("n", "", "1<b>2</b>3") + item("o", "", "\xef\xbc\x91") +
            item("p", "", std::string(5000, '0') + "7") + item("q", "", "+") +
            item("r", "", "- 1")),
       ""},
      {"xml 1.1 with controls",
       "<?xml version=\"1.1\"?>" + feed(item("a&#x1B;&#x85;b", "&#x1;", "1")), ""},
      {"latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + feed(item("\xe9t\xe9", "l", "1")),
       "time []\nitem [\xc3\xa9t\xc3\xa9] [l] 1 5/1"},
      {"external entity reads as empty",
       "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" +
           feed(item("&x;a", "l", "1")),
       "time []\nitem [a] [l] 1 1/1"},
      {"not well formed", "<rss><channel>" + item("a", "l", "1"), "not a feed"},
      {"empty file", "", "not a feed"},
      {"text only", "maintenance", "not a feed"},
      {"unbound prefix", "<rss><channel><p:item><title>a</title></p:item></channel></rss>", ""},
      {"xmlns prefix element", "<rss><channel><xmlns:item/></channel></rss>", ""},
  };
  for (const Case& testCase : cases) {
    // The cases share one reader, so a case can also fail because of what the case before it left
    // behind. Run a failing case alone to tell the two apart.
    const auto reads = readBoth(testCase.content);
    EXPECT_EQ(reads.first, reads.second) << testCase.name;
    // Agreement alone would not notice both reads being wrong in the same way, hence the fixed
    // text wherever a case gives one.
    if (!testCase.expected.empty()) {
      EXPECT_EQ(reads.first, testCase.expected) << testCase.name;
    }
  }
}

// sha256 and size are optional; a malformed one is told as such, and the
// version text that is no number is told apart from a version of 0.
TEST_F(FeedReaderTest, ReadsChecksumsAndSizesAsTheTreeWalkDoes) {
  // 64 hex digits, the length of a SHA-256 in hex. The first digit is 9, which the entity case
  // below relies on: "&#x39;" is the character 9, so that reference and the remaining 63 digits
  // make up the same text.
  const std::string hex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  std::string upper = hex;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The fields under test come last in an otherwise complete item, so its title, link and version
  // describe the same in each case.
  const auto withChecks = [](const std::string& fields) {
    return feed("<item><title>a</title><link>l</link><version>1</version>" + fields + "</item>");
  };
  // What the item describes as without checks. An expected text is this plus the marks that
  // describe() adds, checksum before size.
  const std::string base = "time []\nitem [a] [l] 1 1/1";
  struct Case {
    const char* name;
    std::string fields;
    std::string expected;
  };
  // The size limits are those of 64 unsigned bits: 18446744073709551615 is 2^64 - 1 and is read,
  // one more is malformed. An empty size element is malformed, while an absent one is simply not
  // there. The checksum must have exactly 64 digits: hex.substr(1) has 63, hex + "0" has 65, and
  // hex.substr(1) + "g" has the right length but a wrong character. A few blanks around it are
  // accepted, but 200 after it are not, even with nothing behind them.
  const Case cases[] = {
      {"neither", "", base},
      {"both", "<sha256>" + hex + "</sha256><size>1234</size>",
       base + " sha256 " + hex + " size 1234"},
      {"upper case hex", "<SHA256>" + upper + "</SHA256>", base + " sha256 " + hex},
      {"blanks around", "<sha256>\n  " + hex + "\n</sha256><size> 7\t</size>",
       base + " sha256 " + hex + " size 7"},
      {"first counts", "<size>1</size><size>x</size>", base + " size 1"},
      {"size 0", "<size>0</size>", base + " size 0"},
      {"largest size", "<size>18446744073709551615</size>", base + " size 18446744073709551615"},
      {"size too large", "<size>18446744073709551616</size>", base + " size?"},
      {"size with sign", "<size>+5</size>", base + " size?"},
      {"size negative", "<size>-5</size>", base + " size?"},
      {"size in hex", "<size>0x10</size>", base + " size?"},
      {"size with unit", "<size>5 KiB</size>", base + " size?"},
      {"size empty", "<size/>", base + " size?"},
      {"size blank in the middle", "<size>1 2</size>", base + " size?"},
      {"sha256 short", "<sha256>" + hex.substr(1) + "</sha256>", base + " sha256?"},
      {"sha256 long", "<sha256>" + hex + "0</sha256>", base + " sha256?"},
      {"sha256 not hex", "<sha256>" + hex.substr(1) + "g</sha256>", base + " sha256?"},
      {"sha256 empty", "<sha256></sha256>", base + " sha256?"},
      {"sha256 past the buffer", "<sha256>" + hex + std::string(200, ' ') + "x</sha256>",
       base + " sha256?"},
      {"sha256 with blanks past the buffer", "<sha256>" + hex + std::string(200, ' ') + "</sha256>",
       base + " sha256?"},
      {"sha256 of entities", "<sha256>&#x39;" + hex.substr(1) + "</sha256>",
       base + " sha256 " + hex},
      {"sha256 in a nested element", "<x><sha256>" + hex + "</sha256></x>", base},
      {"sha256 in pieces",
       "<sha256>" + hex.substr(0, 10) + "<b>" + hex.substr(10) + "</b></sha256>",
       base + " sha256 " + hex},
  };
  for (const Case& testCase : cases) {
    const auto reads = readBoth(withChecks(testCase.fields));
    EXPECT_EQ(reads.first, reads.second) << testCase.name;
    // Unlike in the test above, an expected text is given for each case, so it is compared without
    // a condition.
    EXPECT_EQ(reads.first, testCase.expected) << testCase.name;
  }
  // The three items all end up with version 0. "many" and an empty version element are marked as
  // unread, while the item with no version element carries no mark.
  const auto reads =
      readBoth(feed(item("a", "l", "many") + item("b", "l", "") + "<item><title>c</title></item>"));
  EXPECT_EQ(reads.first, reads.second);
  EXPECT_EQ(reads.first,
            "time []\nitem [a] [l] 0 1/1 version?\nitem [b] [l] 0 1/1 version?\nitem [c] [] 0 1/0");
}

TEST_F(FeedReaderTest, ReadsFeedsNestedUpToTheBoundAsTheTreeWalkDoes) {
  // One level below the bound, at the bound and one past it, so that a reader counting one off is
  // caught on either side.
  for (unsigned depth : {XmlParseBounds::MaxNestingDepth - 1, XmlParseBounds::MaxNestingDepth,
                         XmlParseBounds::MaxNestingDepth + 1}) {
    std::string inner;
    // rss, channel, item and title are levels 1 to 4, so depth - 4 further elements bring the
    // innermost one to exactly depth. For a depth of 6 the loop runs for levels 4 and 5 and adds
    // two.
    for (unsigned level = 4; level < depth; ++level) inner += "<a>";
    inner += "x";
    for (unsigned level = 4; level < depth; ++level) inner += "</a>";
    const auto reads = readBoth(feed("<item><title>" + inner + "</title></item>"));
    EXPECT_EQ(reads.first, reads.second) << depth;
    // The bound itself is still allowed. One level more makes the whole feed unreadable instead of
    // just dropping the deep text.
    EXPECT_EQ(reads.first, depth <= XmlParseBounds::MaxNestingDepth ? "time []\nitem [x] [] 0 1/0"
                                                                    : "not a feed")
        << depth;
  }
}

TEST_F(FeedReaderTest, AMissingFileIsNoFeed) {
  // Both reads may share these items because each has to fail, and nothing is taken from them
  // afterwards.
  FeedItems items;
  EXPECT_FALSE(reader_.read(dir_.file("missing.xml").c_str(), &items));
  EXPECT_FALSE(FeedReader::readTree(dir_.file("missing.xml").c_str(), &items));
}

// One reader serves many files: nothing of one read stays for the next, also
// after a file that failed or declared XML 1.1.
TEST_F(FeedReaderTest, OneReaderReadsFileAfterFile) {
  // The order carries the test. An XML 1.0 feed with a reference to U+0085 follows the XML 1.1
  // one, so a version that stuck would have a chance to show. A feed cut short and one without a
  // channel come before the last good feed, which also has a time that the earlier ones lack.
  const std::string files[] = {
      feed(item("a", "l", "1")),
      "<?xml version=\"1.1\"?>" + feed(item("b", "l", "2")),
      feed(item("c&#x85;", "l", "3")),
      "<rss><channel>" + item("d", "l", "4"),
      "<rss><item/></rss>",
      "<rss><channel><time>t</time>" + item("e", "l", "5") + "</channel></rss>",
  };
  for (const std::string& content : files) {
    // Only the streamed read goes through the kept reader, so anything left over from an earlier
    // file shows up as a difference from the tree read.
    const auto reads = readBoth(content);
    EXPECT_EQ(reads.first, reads.second) << content;
  }
}

}  // namespace
