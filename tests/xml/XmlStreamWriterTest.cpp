// The streaming writer must write exactly what the tree writer writes, or
// refuse exactly what it refuses.

#include "xml/XmlStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/content/MemoryByteSource.h"
#include "support/content/TreeAndStream.h"
#include "support/files/TempDir.h"
#include "updater/MapStamp.h"
#include "xml/XmlStreamEditor.h"
#include "xml/XmlWriteTarget.h"

namespace {

// A row carries no expected bytes: the tree writer's result for the same file is the expectation,
// so a new document needs nothing but its content.
struct Case {
  const char* name;
  std::string content;
};

// Makes a refusal comparable and readable in a failure message, and keeps it apart from a copy
// that succeeded with no bytes. Two refusals compare equal, which is how "refused by both" passes.
std::string show(const std::optional<std::string>& bytes) {
  return bytes.has_value() ? *bytes : std::string("(refused)");
}

// Both pulled copies, plain and stamped with `version`, against the tree's.
void expectPulledAsTree(XmlStreamWriter& writer, const std::string& path, unsigned version,
                        const std::string& name) {
  // The tree writer is run without a version for the plain copy and with it for the stamped one,
  // so each pulled copy meets its own counterpart.
  EXPECT_EQ(show(TreeAndStream::writePulledStream(writer, path)),
            show(TreeAndStream::writeTree(path)))
      << name << " (pulled)";
  EXPECT_EQ(show(TreeAndStream::writePulledStampedStream(writer, path, version)),
            show(TreeAndStream::writeTree(path, version)))
      << name << " (pulled, stamped)";
}

TEST(XmlStreamWriterTest, WritesWhatTheTreeWriterWrites) {
  // Used twice in one row: alone inside an element, and again between a comment and the next
  // element.
  const std::string longText(300000, 'x');
  // Documents that are not well formed stand among the others on purpose, since refusing the same
  // files is part of the promise. Several rows differ only in where a comment, a blank or a
  // namespace declaration stands, because the layout and the declarations written depend on that.
  const Case cases[] = {
      {"plain", "<map><meta><version>1</version></meta><tiles>a b</tiles></map>"},
      {"empty forms", "<m><a/><b></b><c> </c></m>"},
      {"attributes sorted by name",
       "<m zeta=\"1\" alpha=\"2\" Beta=\"3\" a:x=\"4\" xmlns:a=\"u\"/>"},
      {"attribute escapes", "<m a=\"&lt;&gt;&amp;&quot;&apos;&#9;&#10;&#13;\" b='\"'/>"},
      {"text escapes", "<m>&lt;&gt;&amp;&quot;&apos;&#13;\r\n]]&gt;</m>"},
      {"non-ASCII", "<m \xc3\xa9=\"\xe2\x82\xac\">\xf0\x9f\x98\x80 \xe4\xb8\xad</m>"},
      {"default namespace", "<m xmlns=\"urn:m\"><a/><b xmlns=\"urn:b\"><c/></b></m>"},
      {"default namespace undeclared", "<r xmlns=\"u\"><a xmlns=\"\"><b><c/></b></a></r>"},
      {"prefixes", "<p:m xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><q:a p:x=\"1\"/><p:b/></p:m>"},
      {"prefix declared late", "<m><a xmlns:z=\"urn:z\" z:b=\"1\"><z:c/></a></m>"},
      {"prefix rebound", "<m xmlns:p=\"urn:1\"><p:a xmlns:p=\"urn:2\"/><p:b/></m>"},
      {"xml attributes", "<m xml:lang=\"en\" xml:space=\"preserve\"> </m>"},
      {"dtd defaults",
       "<!DOCTYPE m [<!ATTLIST m z CDATA \"d\" a CDATA #FIXED \"f\" o CDATA #IMPLIED>"
       "<!ATTLIST e n CDATA \"1\">]><m b=\"1\"><e/><e n=\"2\"/></m>"},
      {"namespace from a default", "<!DOCTYPE m [<!ATTLIST m xmlns CDATA \"urn:d\">]><m><a/></m>"},
      {"entities",
       "<!DOCTYPE m [<!ENTITY t \"te&#60;xt\"><!ENTITY e \"<x a='&t;'>&t;</x>\">]>"
       "<m>a&e;b&t;<n>&e;</n></m>"},
      {"external entity", "<!DOCTYPE m [<!ENTITY e SYSTEM \"/etc/hostname\">]><m>&e;x</m>"},
      {"cdata", "<m><![CDATA[<a>&]]><![CDATA[]]>t<![CDATA[x]]]><e/><![CDATA[ ]]></m>"},
      {"comments between elements", "<m><!--a--><e/><!--b-->\n  <!--c--><f/><!--d--></m>"},
      {"comments among text only", "<m><!--a-->text<!--b--><n>x<!--c-->y</n></m>"},
      {"comment before the first element", "<m>\n  <!--a-->\n  t\n  <!--b-->\n  <e/>\n</m>"},
      {"comment in an element without elements", "<m><n>\n  <!--a-->\n</n><o><!--b--></o></m>"},
      {"processing instructions", "<m><?p?><?q data here?>t<?r x?><e><?s?></e></m>"},
      {"outside the root", "<?p?><!--c--><m/><!--d--><?q?>"},
      {"indentation after blanks",
       "<m>\n      <a>\n  <b/>\n</a>\n\t<c/>\r\n<d>   </d>\n        </m>"},
      {"return alone", "<m>&#13;  <a/>&#13;<b/></m>"},
      {"mixed content", "<m>a <b>b</b> c<i>d</i></m>"},
      {"deep", "<a><b><c><d><e><f>t</f></e></d></c></b></a>"},
      {"long text", "<m><t>" + longText + "</t><!--c-->" + longText + "<e/></m>"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><m a=\"\xe9\">\xe0 \xff</m>"},
      {"utf-16", std::string("\xff\xfe<\0m\0>\0\xe9\0<\0/\0m\0>\0", 16)},
      {"xml 1.1", "<?xml version=\"1.1\"?><m>&#x85;&#x2028;\xc2\x85<a b=\"&#x7F;\"/></m>"},
      {"xml 1.1 C1 controls",
       "<?xml version=\"1.1\"?><m a=\"&#x80;&#x9F;&#x9;\">&#x80;&#x84;&#x86;</m>"},
      {"xml 1.1 undeclared prefix",
       "<?xml version=\"1.1\"?><m xmlns:a=\"urn:a\"><a:b><c xmlns:a=\"\"/></a:b></m>"},
      {"xml 1.1 control reference", "<?xml version=\"1.1\"?><m>&#x1;</m>"},
      {"xml 1.1 control in an attribute", "<?xml version=\"1.1\"?><m a=\"&#x2;\"/>"},
      {"C1 control in 1.0", "<m>\xc2\x85\xc2\x9f</m>"},
      {"version 1.2", "<?xml version=\"1.2\"?><m/>"},
      {"not well formed", "<m><a></m>"},
      {"cut short", "<m><a>text"},
      {"empty", ""},
      {"text", "just text"},
      {"prefix xmlns on an element", "<xmlns:m xmlns:xmlns=\"u\"/>"},
  };
  // Shared by all rows, so anything left from one document would show in the next: the 1.0 file
  // with C1 controls, for example, comes straight after a run of 1.1 files.
  XmlStreamWriter writer;
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("doc.xml", testCase.content);
    const std::string path = dir.file("doc.xml");
    EXPECT_EQ(show(TreeAndStream::writeStream(writer, path)), show(TreeAndStream::writeTree(path)))
        << testCase.name;
    // Any version number would do as long as both sides get the same. The plain copy above shows
    // that nothing is changed, this one that the edit comes out alike.
    EXPECT_EQ(show(TreeAndStream::writeStampedStream(writer, path, 7)),
              show(TreeAndStream::writeTree(path, 7u)))
        << testCase.name;
    // With these two, each document is copied four ways: from its path and pulled, each plain and
    // stamped.
    expectPulledAsTree(writer, path, 7, testCase.name);
  }
}

// Whether a comment is indented is only known at the next element or at the
// parent's end; past the limit of what is held back, the first copy is
// incomplete and the next one is right.
TEST(XmlStreamWriterTest, ALongWaitForTheLayoutTakesASecondCopy) {
  // The text alone passes the limit, whatever the comments around it add.
  const std::string text(XmlStreamWriter::HeldBackLimit + 10, 't');
  // The rows settle the question in different ways. In the first an element ends the wait inside
  // n; in the second n closes without one, while o does have one; the third passes the limit twice
  // in one document, once with each outcome.
  const Case cases[] = {
      {"element follows", "<m><n><!--c-->" + text + "<!--d--><e/></n></m>"},
      {"no element follows", "<m><n><!--c-->" + text + "<!--d--></n><o><!--e--><e/></o></m>"},
      {"two long waits", "<m><n><!--c-->" + text + "</n><o><!--e-->" + text + "<e/></o></m>"},
  };
  XmlStreamWriter writer;
  // Accepts all bytes and keeps none: the first copy is incomplete anyway, and only the result of
  // the write is looked at.
  class Target : public XmlWriteTarget {
   public:
    bool write(const char*, size_t) override { return true; }
    bool isDiscarding() const override { return false; }
  };
  // An editor that changes nothing: it has each element copied and names no child to append, so
  // what the test sees comes from the layout alone.
  class Copy : public XmlStreamEditor {
   public:
    void startDocument() override {}
    Action startElement(const char16_t*, const char16_t*, const char16_t*, unsigned) override {
      return Action::Copy;
    }
    const char* getAppendedChild(unsigned) override { return nullptr; }
    const char* getText() override { return ""; }
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("doc.xml", testCase.content);
    const std::string path = dir.file("doc.xml");
    Target target;
    Copy copy;
    // Calls the writer directly because the helpers return only bytes or a refusal, which would
    // not show an incomplete copy. The size given is the file's, as the content was written to it
    // unchanged.
    EXPECT_EQ(writer.write(path.c_str(), testCase.content.size(), &copy, &target),
              XmlStreamWriter::Result::Incomplete)
        << testCase.name;
    // Uses the same writer as the incomplete copy before it, and now the bytes must match the
    // tree's.
    EXPECT_EQ(show(TreeAndStream::writeStream(writer, path)), show(TreeAndStream::writeTree(path)))
        << testCase.name;
    // Pulled, the first copy is as incomplete, and the file's next is right.
    MemoryByteSource source(testCase.content);
    // Expected to be incomplete again although this writer has just copied the same path in full.
    // The bytes come from the source, and the path goes along with them.
    EXPECT_EQ(writer.write(&source, testCase.content.size(), path.c_str(), &copy, &target),
              XmlStreamWriter::Result::Incomplete)
        << testCase.name;
    expectPulledAsTree(writer, path, 7, testCase.name);
  }
}

#ifdef KORVEL_CONFORMANCE_DIR
// Every file of the W3C XML conformance suite, well-formed or not, copied
// plainly and as a map stamped: the same bytes, or refused by both.
TEST(XmlStreamWriterTest, WritesEveryConformanceFileAsTheTreeWriterDoes) {
  const std::filesystem::path suite(KORVEL_CONFORMANCE_DIR);
  // Stops here with the path in the message; the recursive iterator would otherwise throw on a
  // directory that is not there.
  ASSERT_TRUE(std::filesystem::is_directory(suite)) << suite;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(suite)) {
    // Only the documents are taken; DTDs and entity files with other extensions are not documents
    // to copy.
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.push_back(entry.path());
  }
  // With an empty list the loop below would pass without comparing anything.
  ASSERT_FALSE(files.empty()) << suite;
  XmlStreamWriter writer;
  TempDir dir;
  const std::string path = dir.file("doc.xml");
  for (const std::filesystem::path& file : files) {
    // Each suite file is written over the same doc.xml, so the suite itself is never a target. It
    // also gives the one writer the same path with new content each time, so anything wrongly kept
    // for a path would show.
    writeFile(path, readFile(file.string()));
    // Names the file within the suite, since the path being copied is doc.xml for all of them and
    // would tell nothing in a failure.
    const std::string name = file.lexically_relative(suite).generic_string();
    EXPECT_EQ(show(TreeAndStream::writeStream(writer, path)), show(TreeAndStream::writeTree(path)))
        << name;
    EXPECT_EQ(show(TreeAndStream::writeStampedStream(writer, path, 3)),
              show(TreeAndStream::writeTree(path, 3u)))
        << name;
    // Passes the same version as the stamped copy above, so all four copies of a file are held to
    // the same two tree results.
    expectPulledAsTree(writer, path, 3, name);
  }
}
#endif

}  // namespace
