// The streaming stamp reader must answer as the tree-building reader does.

#include "updater/MapStampReader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files/TempDir.h"
#include "support/servers/AnsweringServer.h"
#include "updater/FeedUpdater.h"
#include "xml/XmlParseBounds.h"

namespace {

// Builds a stamped map whose innermost element lies exactly `depth` levels deep. Map, meta and
// version are levels 1 to 3, so both loops start at 3: depth 5 puts two `<a>` elements around
// `inner`. A depth below 3 still gives three levels. The text stays part of the version's text
// however deep it sits, so the stamp can be read as long as the nesting is allowed.
std::string nested(unsigned depth, const std::string& inner) {
  std::string text = "<map><meta><version>";
  for (unsigned level = 3; level < depth; ++level) text += "<a>";
  text += inner;
  for (unsigned level = 3; level < depth; ++level) text += "</a>";
  return text + "</version></meta></map>";
}

// Encodes by giving each character a zero high byte, which is right for ASCII only: `<` becomes 00
// 3C in big-endian and 3C 00 in little-endian order. The byte order mark in front tells the parser
// which of the two it has. The result holds zero bytes, so it must be passed on as a std::string,
// never as a C string.
std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string result = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char c : ascii) {
    if (bigEndian) result += '\0';
    result += c;
    if (!bigEndian) result += '\0';
  }
  return result;
}

// Runs each document through both readers and holds each answer against a written-down number, so
// a mistake that both readers share fails as well.
TEST(MapStampReaderTest, AnswersAsTheTreeReaderDoes) {
  struct Case {
    const char* name;
    std::string content;
    int expected;
  };
  // The bombs are small files that grow large when parsed: 20000 uses of a 20000-character entity
  // are 60000 bytes of references but expand to 400 million characters.
  const std::string big(20000, 'x');
  std::string manyUses;
  for (int use = 0; use < 20000; ++use) manyUses += "&e;";
  std::string manyEmpty;
  // Each `<d/>` takes on the attribute defaults declared for `d`, so the text of a default is
  // multiplied by 20000 without a single entity reference.
  for (int use = 0; use < 20000; ++use) manyEmpty += "<d/>";
  // A hundred empty defaults on 20000 elements make two million attributes that hold no text at
  // all, so a bound that only adds up the length of values would not notice them. The names must
  // differ, because XML keeps only the first declaration of an attribute name.
  std::string emptyDefaults;
  for (int name = 0; name < 100; ++name)
    emptyDefaults += " a" + std::to_string(name) + " CDATA \"\"";
  // The number follows C's prefixes: 0x1A is 26, 010 is 8, and 078 stops at the 8 and gives 7.
  // Negative or too large values give 0 instead of being clamped. Only the first meta and its
  // first version count, and all text below that version is joined, so `<a>1</a><b>2</b>` reads as
  // 12. An error after the stamp, such as a truncated end or a second root, still means no stamp,
  // so a reader may not answer before it reaches the end of the document.
  const Case cases[] = {
      {"plain", "<map><meta><version>7</version></meta></map>", 7},
      {"cdata", "<map><meta><version><![CDATA[12]]></version></meta></map>", 12},
      {"cdata split", "<map><meta><version>1<![CDATA[2]]>3</version></meta></map>", 123},
      {"character reference", "<map><meta><version>&#52;&#x32;</version></meta></map>", 42},
      {"entity",
       "<!DOCTYPE map [<!ENTITY v \"31\">]><map><meta><version>&v;</version></meta></map>", 31},
      {"entity with markup",
       "<!DOCTYPE map [<!ENTITY m \"<meta><version>8</version></meta>\">]><map>&m;</map>", 8},
      {"comment inside", "<map><meta><version>1<!-- x -->2</version></meta></map>", 12},
      {"pi inside", "<map><meta><version>3<?p x?>4</version></meta></map>", 34},
      {"blanks", "<map><meta><version>\n\t 15 \n</version></meta></map>", 15},
      {"blank inside number", "<map><meta><version>1 5</version></meta></map>", 1},
      {"plus", "<map><meta><version>+9</version></meta></map>", 9},
      {"minus", "<map><meta><version>-9</version></meta></map>", 0},
      {"hex", "<map><meta><version>0x1A</version></meta></map>", 26},
      {"hex without digits", "<map><meta><version>0xg</version></meta></map>", 0},
      {"octal", "<map><meta><version>010</version></meta></map>", 8},
      {"octal stops at 8", "<map><meta><version>078</version></meta></map>", 7},
      {"trailing text", "<map><meta><version>12abc</version></meta></map>", 12},
      {"largest", "<map><meta><version>2147483647</version></meta></map>", 2147483647},
      {"too large", "<map><meta><version>2147483648</version></meta></map>", 0},
      {"far too large", "<map><meta><version>99999999999999999999</version></meta></map>", 0},
      {"leading zeros",
       "<map><meta><version>" + std::string(5000, '0') + "7</version></meta></map>", 7},
      {"no digits", "<map><meta><version>seven</version></meta></map>", 0},
      {"empty version", "<map><meta><version/></meta></map>", 0},
      {"other case", "<MAP><Meta><VERSION>5</VERSION></Meta></MAP>", 5},
      {"second meta", "<map><meta><x/></meta><meta><version>5</version></meta></map>",
       FeedUpdater::MapVersionNoStamp},
      {"second version", "<map><meta><version>3</version><version>4</version></meta></map>", 3},
      {"meta not first", "<map><a>1</a><meta><version>6</version></meta></map>", 6},
      {"meta too deep", "<map><a><meta><version>6</version></meta></a></map>",
       FeedUpdater::MapVersionNoStamp},
      {"version too deep", "<map><meta><a><version>6</version></a></meta></map>",
       FeedUpdater::MapVersionNoStamp},
      {"nested in version", "<map><meta><version><a>1</a><b>2</b></version></meta></map>", 12},
      {"version inside version", "<map><meta><version>4<version>5</version></version></meta></map>",
       45},
      {"prefixed", "<m:map xmlns:m=\"urn:m\"><m:meta><m:version>5</m:version></m:meta></m:map>",
       FeedUpdater::MapVersionNoStamp},
      {"xmlns prefix", "<map><meta><version>5</version></meta><xmlns:p/></map>",
       FeedUpdater::MapVersionNoStamp},
      {"xml prefix", "<map><meta><version xml:lang=\"en\">5</version></meta><xml:a/></map>", 5},
      {"default namespace", "<map xmlns=\"urn:m\"><meta><version>5</version></meta></map>", 5},
      {"doctype with defaults",
       "<!DOCTYPE map [<!ELEMENT map (meta)><!ELEMENT meta (version)><!ELEMENT version (#PCDATA)>"
       "<!ATTLIST map k CDATA \"v\">]><map>\n <meta>\n  <version>9</version>\n </meta>\n</map>",
       9},
      {"element content blanks in version",
       "<!DOCTYPE map [<!ELEMENT version (a)><!ELEMENT a (#PCDATA)>]>"
       "<map><meta><version> <a>3</a> </version></meta></map>",
       3},
      {"bom", "\xef\xbb\xbf<map><meta><version>2</version></meta></map>", 2},
      {"utf-16 le", utf16("<map><meta><version>6</version></meta></map>", false), 6},
      {"utf-16 be", utf16("<map><meta><version>6</version></meta></map>", true), 6},
      {"latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><map t=\"\xe9\"><meta><version>4</version>"
       "</meta></map>",
       4},
      {"version 1.1", "<?xml version=\"1.1\"?><map><meta><version>4</version></meta></map>", 4},
      {"version 1.5", "<?xml version=\"1.5\"?><map><meta><version>4</version></meta></map>",
       FeedUpdater::MapVersionNoStamp},
      {"version with a blank",
       "<?xml version=\"1. 0\" encoding=\"ISO-8859-1\"?><map><meta><version>4</version>"
       "</meta></map>",
       FeedUpdater::MapVersionNoStamp},
      {"version 2.0", "<?xml version=\"2.0\"?><map><meta><version>4</version></meta></map>",
       FeedUpdater::MapVersionNoStamp},
      {"non-ascii digit", "<map><meta><version>\xd9\xa3</version></meta></map>", 0},
      {"empty file", "", FeedUpdater::MapVersionNoStamp},
      {"not xml", "just words", FeedUpdater::MapVersionNoStamp},
      {"truncated", "<map><meta><version>7</version></meta><data>abc</da",
       FeedUpdater::MapVersionNoStamp},
      {"trailing garbage", "<map><meta><version>7</version></meta></map><x/>",
       FeedUpdater::MapVersionNoStamp},
      {"no meta", "<map><version>7</version></map>", FeedUpdater::MapVersionNoStamp},
      {"deepest allowed", nested(XmlParseBounds::MaxNestingDepth, "5"), 5},
      {"too deep", nested(XmlParseBounds::MaxNestingDepth + 1, "5"),
       FeedUpdater::MapVersionNoStamp},
      {"entity bomb",
       "<!DOCTYPE map [<!ENTITY e \"" + big + "\">]><map><meta><version>1</version></meta><d>" +
           manyUses + "</d></map>",
       FeedUpdater::MapVersionNoStamp},
      {"entity bomb in an attribute",
       "<!DOCTYPE map [<!ENTITY e \"" + big + "\">]><map><meta><version>1</version></meta><d v=\"" +
           manyUses + "\"/></map>",
       FeedUpdater::MapVersionNoStamp},
      {"attribute default bomb",
       "<!DOCTYPE map [<!ATTLIST d v CDATA \"" + big +
           "\">]><map><meta><version>1</version>"
           "</meta>" +
           manyEmpty + "</map>",
       FeedUpdater::MapVersionNoStamp},
      {"many empty attribute defaults",
       "<!DOCTYPE map [<!ATTLIST d" + emptyDefaults + ">]><map><meta><version>1</version></meta>" +
           manyEmpty + "</map>",
       FeedUpdater::MapVersionNoStamp},
      {"after the bombs", "<map><meta><version>4</version></meta></map>", 4},
      {"external entity",
       "<!DOCTYPE map [<!ENTITY e SYSTEM \"/etc/hostname\">]><map><meta><version>&e;3</version>"
       "</meta></map>",
       3},
  };
  // Shared by all cases on purpose: "after the bombs" only means something if the same reader has
  // just refused the bombs before it.
  MapStampReader reader;
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("map.xml", testCase.content);
    const std::string path = dir.file("map.xml");
    EXPECT_EQ(FeedUpdater::readMapVersion(path.c_str()), testCase.expected) << testCase.name;
    EXPECT_EQ(reader.readMapVersion(path.c_str()), testCase.expected) << testCase.name;
  }
}

// What a map names outside itself reads as empty on both paths: a DTD or
// entity that would define the stamp as 99 is never read or fetched.
TEST(MapStampReaderTest, NothingTheMapNamesIsReadOrFetched) {
  // A reader that took its DTD from here would get 99 as the stamp.
  AnsweringServer server("<!ENTITY v \"99\">");
  // Without a listening server the URL cases could not fetch anything, and the request count at
  // the end would be zero for the wrong reason.
  ASSERT_GT(server.port(), 0);
  TempDir dir;
  // Relative system identifiers are resolved against the document's own location, so both files
  // lie beside map.xml. The DTD holds a declaration of `v`, while stamp.txt holds the bare
  // replacement text, since an external entity stands for the content of its file.
  dir.write("stamp.dtd", "<!ENTITY v \"99\">");
  dir.write("stamp.txt", "99");
  const std::string stamp = "<map><meta><version>&v;</version></meta></map>";
  const std::string cases[] = {
      "<!DOCTYPE map SYSTEM \"stamp.dtd\">" + stamp,
      "<!DOCTYPE map SYSTEM \"file://" + dir.file("stamp.dtd") + "\">" + stamp,
      "<!DOCTYPE map SYSTEM \"" + server.url("/stamp.dtd") + "\">" + stamp,
      "<!DOCTYPE map [<!ENTITY % p SYSTEM \"" + server.url("/p.dtd") + "\"> %p;]>" + stamp,
      "<!DOCTYPE map [<!ENTITY v SYSTEM \"stamp.txt\">]>" + stamp,
      "<!DOCTYPE map [<!ENTITY v SYSTEM \"" + server.url("/v") + "\">]>" + stamp,
  };
  MapStampReader reader;
  for (const std::string& input : cases) {
    dir.write("map.xml", input);
    const std::string path = dir.file("map.xml");
    const int streamed = reader.readMapVersion(path.c_str());
    // Agreement alone would also hold if both readers had followed the reference, hence the
    // separate check against 99.
    EXPECT_EQ(streamed, FeedUpdater::readMapVersion(path.c_str())) << input;
    EXPECT_NE(streamed, 99) << input;
  }
  // Counts the requests of both readers over all cases. It also catches a fetch that leaves no 99
  // behind, as for `/v`, where the body is a declaration and not a number.
  EXPECT_EQ(server.requests(), 0);
}

TEST(MapStampReaderTest, MissingFileOrFolderAsTheTreeReaderSays) {
  TempDir dir;
  // The file inside is there only so that `sub` is a folder.
  dir.write("sub/keep", "x");
  MapStampReader reader;
  const std::string paths[] = {dir.file("missing.xml"), dir.file("sub")};
  for (const std::string& path : paths) {
    EXPECT_EQ(reader.readMapVersion(path.c_str()), FeedUpdater::readMapVersion(path.c_str()))
        << path;
  }
  // Pins the value for a missing file, which the loop compares only between the readers. For the
  // folder, agreement is all that is asked.
  EXPECT_EQ(reader.readMapVersion(dir.file("missing.xml").c_str()), FeedUpdater::MapVersionNoFile);
}

// One reader, many files: nothing of one file carries over into the next.
TEST(MapStampReaderTest, ReusedReaderForgetsThePreviousFile) {
  // The order matters, as each file could spoil the one after it. A kept 7 would show in the files
  // without a finished stamp, a kept `0x` would turn 12 into 18, and a kept overflow would turn
  // the final 3 into 0.
  const std::string files[] = {
      "<map><meta><version>7</version></meta></map>",
      "<map><meta><version>-",
      "<map><meta/></map>",
      "<map><meta><version>0x",
      "<map><meta><version>12</version></meta></map>",
      "<map><meta><version>99999999999</version></meta></map>",
      "<map><meta><version>3</version></meta></map>",
  };
  // Paired with `files` by index, so an entry added to one array needs its partner at the same
  // place in the other.
  const int expected[] = {7,
                          FeedUpdater::MapVersionNoStamp,
                          FeedUpdater::MapVersionNoStamp,
                          FeedUpdater::MapVersionNoStamp,
                          12,
                          0,
                          3};
  MapStampReader reader;
  TempDir dir;
  for (size_t index = 0; index < sizeof files / sizeof files[0]; ++index) {
    // The same path is overwritten each time, so an answer remembered by path would fail here too.
    dir.write("map.xml", files[index]);
    EXPECT_EQ(reader.readMapVersion(dir.file("map.xml").c_str()), expected[index]) << files[index];
  }
}

// A file that declares XML 1.1 must not leave 1.1's character rules behind:
// the next file, without a declaration, is XML 1.0, where a C1 control such as
// U+0080 may stand as it is.
TEST(MapStampReaderTest, AnXml11FileLeavesTheNextFileToXml10) {
  TempDir dir;
  dir.write("v11.xml", "<?xml version=\"1.1\"?><map><meta><version>3</version></meta></map>");
  // The bytes C2 80 are U+0080 in UTF-8. The literal is split after them because a hex escape
  // takes in every hex digit that follows, and the `b` would become part of it.
  dir.write("c1.xml",
            "<map><meta><version>4</version></meta><d>a\xc2\x80"
            "b</d></map>");
  MapStampReader reader;
  // Breaks off with elements still open, so the reader leaves this 1.1 document through its error
  // path, which has to drop the 1.1 rules just as a normal end does.
  dir.write("broken11.xml", "<?xml version=\"1.1\"?><map><meta><version>3</version>");
  // c1.xml is read first on a fresh reader, then after a complete 1.1 file, then after a broken
  // one.
  const std::string files[] = {"c1.xml", "v11.xml", "c1.xml", "broken11.xml", "c1.xml"};
  for (const std::string& name : files) {
    const std::string path = dir.file(name);
    EXPECT_EQ(reader.readMapVersion(path.c_str()), FeedUpdater::readMapVersion(path.c_str()))
        << name;
  }
  // If both readers refused c1.xml, the loop would still pass; this line demands the actual stamp.
  EXPECT_EQ(reader.readMapVersion(dir.file("c1.xml").c_str()), 4);
}

}  // namespace
