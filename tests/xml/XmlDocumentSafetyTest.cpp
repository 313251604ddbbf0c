// A document from the network must not reach anything it names, must not blow
// up, must not parse when it is cut short, and must not be half rewritten.

#include "xml/XmlDocument.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "support/content/XmlFile.h"
#include "support/files/TempDir.h"
#include "support/servers/AnsweringServer.h"
#include "xml/XmlAttr.h"
#include "xml/XmlAttributeList.h"
#include "xml/XmlElement.h"

namespace {

// The search resumes after the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty: it would match at each position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(XmlDocumentSafetyTest, FileThatIsNotWellFormedDoesNotParse) {
  struct Case {
    const char* input;
    std::string content;
  };
  // The binary case passes its length, 4, because the literal holds a zero byte that would
  // otherwise end the string after two bytes.
  const Case cases[] = {
      {"truncated", "<map><meta><version>3</version></meta><data>abc</da"},
      {"mismatched", "<a><b></a></b>"},
      {"empty", ""},
      {"binary", std::string("\x01\x02\x00\xff", 4)},
      {"plain text", "just words"},
      {"two roots", "<a/><b/>"},
      {"undeclared entity", "<r>&nope;</r>"},
      // Would be written back with a declaration of the xmlns prefix.
      {"xmlns prefix on the root", "<xmlns:p/>"},
      {"xmlns prefix inside", "<r><a><xmlns:p>t</xmlns:p></a></r>"},
  };
  for (const Case& testCase : cases) {
    XmlFile file(testCase.content);
    EXPECT_FALSE(file.document().parse()) << testCase.input;
    // Called with a null buffer of size 0, getLastError still returns the code; the text is
    // fetched separately.
    EXPECT_EQ(file.document().getLastError(nullptr, 0), 2) << testCase.input;
    EXPECT_EQ(errorTextOf(file.document()), "Not well-formed XML") << testCase.input;
    EXPECT_EQ(file.document().getRootElement(), nullptr) << testCase.input;
    EXPECT_EQ(file.document().getDomDocument(), nullptr) << testCase.input;
    // With no document held, write must refuse; writing an empty result would destroy the file the
    // user still has.
    EXPECT_FALSE(file.document().write()) << testCase.input;
    EXPECT_EQ(file.content(), testCase.content) << testCase.input;
  }
}

TEST(XmlDocumentSafetyTest, DocumentParsesAgainAfterFailure) {
  // The closing tag of r is missing, so the first parse fails; the same document object then reads
  // the corrected file.
  XmlFile file("<r><a/>");
  EXPECT_FALSE(file.document().parse());
  writeFile(file.path(), "<r><a/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getChildCount(), 1u);
  // A successful parse clears the error code of the failed one.
  EXPECT_EQ(file.document().getLastError(nullptr, 0), 0);
}

TEST(XmlDocumentSafetyTest, LocalFileEntitiesAreNeverRead) {
  TempDir secretDir;
  secretDir.write("secret.txt", "SECRET-TEXT");
  const std::string secret = secretDir.file("secret.txt");
  // The references take several forms: a general entity by URL, by absolute path and by relative
  // name, a parameter entity, and an external DTD by URL and by relative name.
  const std::string cases[] = {
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret + "\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><r>x</r>",
      "<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r>x</r>",
      "<!DOCTYPE r SYSTEM \"secret.dtd\"><r>x</r>",
  };
  for (const std::string& input : cases) {
    XmlFile file(input);
    // The relative names would resolve against the document's own folder, so matching files are
    // put there; otherwise a parser that did follow them would find nothing and the test would
    // pass anyway.
    file.dir().write("secret.txt", "SECRET-TEXT");
    // This DTD would leak through a default attribute on r, which the check of the written file
    // can catch.
    file.dir().write("secret.dtd", "<!ATTLIST r leak CDATA \"SECRET-TEXT\">");
    XmlElement* root = file.parse();
    // The parse must succeed: an external reference is left out, it does not make the document
    // fail.
    ASSERT_NE(root, nullptr) << input;
    EXPECT_EQ(textOf(root).find("SECRET"), std::string::npos) << input;
    ASSERT_TRUE(file.document().write()) << input;
    EXPECT_EQ(file.content().find("SECRET"), std::string::npos) << input;
  }
}

// Every reference names a loopback server that would answer; it must never be asked.
TEST(XmlDocumentSafetyTest, NetworkReferencesAreNeverFetched) {
  // The reply is itself a declaration, so a parser that fetched it would be handed valid DTD
  // content.
  AnsweringServer server("<!ENTITY leak \"LEAKED\">");
  const int port = server.port();
  // Without a listening server, the zero request count at the end would prove nothing.
  ASSERT_GT(port, 0);

  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string cases[] = {
      "<!DOCTYPE r SYSTEM \"BASE/r.dtd\"><r>x</r>",
      "<!DOCTYPE r PUBLIC \"-//Example//DTD r//EN\" \"BASE/r.dtd\"><r>x</r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"BASE/e\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"BASE/p.dtd\"> %p;]><r>x</r>",
      "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation=\"BASE/s.xsd\">x</r>",
      "<r xmlns=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"urn:x BASE/s.xsd\">x</r>",
  };
  for (const std::string& pattern : cases) {
    // The port is known only at run time, so the patterns carry BASE as a placeholder for the
    // server's address.
    const std::string input = replaceAll(pattern, "BASE", base);
    XmlFile file(input);
    XmlElement* root = file.parse();
    EXPECT_NE(root, nullptr) << input;
    if (root != nullptr) {
      EXPECT_EQ(textOf(root).find("LEAKED"), std::string::npos) << input;
    }
  }
  // Also by name: a file name that looks like a URL is only ever a local path.
  XmlDocument byUrl((base + "/feed.xml").c_str());
  // No local file has this name. That counts as a successful parse with a null root, unlike
  // malformed content, which makes parse return false.
  EXPECT_TRUE(byUrl.parse());
  EXPECT_EQ(byUrl.getRootElement(), nullptr);

  // Checked once after all the cases, so a single request from any of them fails the test.
  EXPECT_EQ(server.requests(), 0);
}

TEST(XmlDocumentSafetyTest, EntityExpansionBombFails) {
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
  // Each level names the one below ten times, so lol10 stands for 10^10 copies of "lol", 30
  // billion characters from a file of less than 1 KB. The parse has to stop during expansion, not
  // after it.
  for (int level = 1; level <= 10; ++level) {
    bomb += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int copy = 0; copy < 10; ++copy) bomb += "&lol" + std::to_string(level - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<lolz>&lol10;</lolz>\n";
  XmlFile file(bomb);
  EXPECT_FALSE(file.document().parse());
  EXPECT_EQ(file.document().getLastError(nullptr, 0), 2);
  EXPECT_EQ(file.document().getRootElement(), nullptr);
}

TEST(XmlDocumentSafetyTest, NestingIsBounded) {
  // Builds depth nested elements with the text 7 in the innermost; the root counts as the first
  // level.
  auto nested = [](unsigned depth) {
    std::string text;
    for (unsigned level = 0; level < depth; ++level) text += "<a>";
    text += "7";
    for (unsigned level = 0; level < depth; ++level) text += "</a>";
    return text;
  };
  XmlFile deepest(nested(XmlDocument::MaxNestingDepth));
  XmlElement* root = deepest.parse();
  ASSERT_NE(root, nullptr);
  // Starts at 1 for the root and adds one for each single child. The loop ends at the innermost
  // element, whose text does not count as a child.
  unsigned depth = 1;
  for (XmlElement* element = root; element->getChildCount() == 1; element = element->getChild(0)) {
    ++depth;
  }
  EXPECT_EQ(depth, XmlDocument::MaxNestingDepth);
  // The deepest document that may be read must also be writable.
  ASSERT_TRUE(deepest.document().write());

  // One level more than the limit is refused, which pins the bound exactly.
  XmlFile tooDeep(nested(XmlDocument::MaxNestingDepth + 1));
  EXPECT_FALSE(tooDeep.document().parse());
  EXPECT_EQ(tooDeep.document().getLastError(nullptr, 0), 2);
  EXPECT_EQ(tooDeep.document().getRootElement(), nullptr);
  EXPECT_EQ(tooDeep.document().getDomDocument(), nullptr);
}

// One large entity used many times: few references, but hundreds of megabytes
// of text if it were expanded. Each file is about 80 KB.
TEST(XmlDocumentSafetyTest, LargeEntityUsedManyTimesFails) {
  // 20,000 characters used 20,000 times would expand to 400 million.
  const std::string big(20000, 'x');
  std::string uses;
  for (int use = 0; use < 20000; ++use) uses += "&e;";
  std::string attributeUses;
  for (int use = 0; use < 20000; ++use) attributeUses += "&e;";
  std::string emptyElements;
  // Each empty element would receive the 20,000-character default, so the same growth comes about
  // without a single entity reference.
  for (int use = 0; use < 20000; ++use) emptyElements += "<a/>";
  // The defaults here are empty, but 100 of them on 20,000 elements make two million attributes. A
  // bound that counted only characters of text would miss this.
  std::string emptyDefaults;
  for (int name = 0; name < 100; ++name)
    emptyDefaults += " d" + std::to_string(name) + " CDATA \"\"";
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"in content", "<!DOCTYPE r [<!ENTITY e \"" + big + "\">]><r>" + uses + "</r>"},
      {"in an attribute",
       "<!DOCTYPE r [<!ENTITY e \"" + big + "\">]><r v=\"" + attributeUses + "\"/>"},
      {"as an attribute default",
       "<!DOCTYPE r [<!ATTLIST a v CDATA \"" + big + "\">]><r>" + emptyElements + "</r>"},
      {"as many empty attribute defaults",
       "<!DOCTYPE r [<!ATTLIST a" + emptyDefaults + ">]><r>" + emptyElements + "</r>"},
  };
  for (const Case& testCase : cases) {
    XmlFile file(testCase.content);
    EXPECT_FALSE(file.document().parse()) << testCase.name;
    EXPECT_EQ(file.document().getLastError(nullptr, 0), 2) << testCase.name;
    EXPECT_EQ(errorTextOf(file.document()), "Not well-formed XML") << testCase.name;
    EXPECT_EQ(file.document().getRootElement(), nullptr) << testCase.name;
    // The document is usable again at once.
    writeFile(file.path(), "<r><a>1</a></r>");
    XmlElement* root = file.parse();
    ASSERT_NE(root, nullptr) << testCase.name;
    EXPECT_EQ(textOf(root), "1") << testCase.name;
  }
}

// Entities used within the bound expand in full, in content and attributes.
TEST(XmlDocumentSafetyTest, ModerateEntityUseExpands) {
  const std::string word(100, 'w');
  std::string uses;
  // 2,000 uses of 100 characters give 200,000, far more than the file itself holds but still
  // accepted.
  for (int use = 0; use < 2000; ++use) uses += "&e;";
  XmlFile file("<!DOCTYPE r [<!ENTITY e \"" + word + "\">]><r v=\"&e;&e;\"><a>" + uses +
               "</a></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  char text[300];
  root->getAttributes()->findAttribute("v")->getValue(text, sizeof text);
  EXPECT_EQ(std::string(text), word + word);
  // Larger than the expected text and zero-filled, so the length up to the first zero byte is the
  // length of the text that was copied.
  std::string content(250000, '\0');
  root->findChild("a", 0)->getText(&content[0], static_cast<int>(content.size()));
  EXPECT_EQ(std::string(content.c_str()).size(), 200000u);
}

// A million levels (7 MB) are refused at the first level too deep, so the
// parse costs what the first thousand levels cost.
TEST(XmlDocumentSafetyTest, MillionLevelsFailWhileReading) {
  std::string text;
  // Each level takes three bytes to open and four to close, so the text is 7,000,001 bytes;
  // reserving first avoids repeated copying while it grows.
  text.reserve(7000010);
  for (int level = 0; level < 1000000; ++level) text += "<a>";
  text += "7";
  for (int level = 0; level < 1000000; ++level) text += "</a>";
  XmlFile file(text);
  EXPECT_FALSE(file.document().parse());
  EXPECT_EQ(file.document().getLastError(nullptr, 0), 2);
  EXPECT_EQ(file.document().getRootElement(), nullptr);
  EXPECT_EQ(file.document().getDomDocument(), nullptr);
}

TEST(XmlDocumentSafetyTest, InternalEntitiesAndDefaultsAreWrittenSelfContained) {
  XmlFile file(
      "<!DOCTYPE r [<!ENTITY n \"name\"><!ATTLIST r kind CDATA \"map\">]>"
      "<r><a>&n;&n;</a><b>&n;</b></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(textOf(root->getChild(0)), "namename");
  ASSERT_TRUE(file.document().write());
  // The declarations are not written, so an entity reference left in the output would be undefined
  // when the file is read again.
  EXPECT_EQ(file.content().find("&"), std::string::npos) << file.content();
  EXPECT_EQ(file.content().find("DOCTYPE"), std::string::npos) << file.content();

  XmlElement* reread = file.parse();
  ASSERT_NE(reread, nullptr) << file.content();
  EXPECT_EQ(textOf(reread->findChild("a", 0)), "namename");
  EXPECT_EQ(textOf(reread->findChild("b", 0)), "name");
  // The default came from the dropped DTD, so it survives only if it was written out as an
  // ordinary attribute.
  XmlAttr* kind = reread->getAttributes()->findAttribute("kind");
  ASSERT_NE(kind, nullptr) << file.content();
  char value[16];
  kind->getValue(value, sizeof value);
  EXPECT_STREQ(value, "map");
}

TEST(XmlDocumentSafetyTest, Latin1FileRoundTripsAsUtf8) {
  XmlFile file(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<map><title>caf\xe9 \xfc</title></map>\n");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  // In ISO-8859-1 each accented letter is one byte; the wrapper returns text as UTF-8, where E9
  // becomes C3 A9 and FC becomes C3 BC.
  EXPECT_EQ(textOf(root->findChild("title", 0)), "caf\xc3\xa9 \xc3\xbc");
  root->createChild("meta")->createChild("version")->setText(4u);
  ASSERT_TRUE(file.document().write());
  EXPECT_NE(file.content().find("caf\xc3\xa9 \xc3\xbc"), std::string::npos) << file.content();

  // The second parse shows that the declared encoding matches the bytes written: UTF-8 bytes still
  // labelled ISO-8859-1 would read back as two characters for each accented letter.
  XmlElement* reread = file.parse();
  ASSERT_NE(reread, nullptr) << file.content();
  EXPECT_EQ(textOf(reread->findChild("title", 0)), "caf\xc3\xa9 \xc3\xbc");
  int version = 0;
  ASSERT_TRUE(reread->findChild("meta", 0)->findChild("version", 0)->getText(version));
  EXPECT_EQ(version, 4);
}

TEST(XmlDocumentSafetyTest, WriteReplacesFileKeepingItsMode) {
#ifdef _WIN32
  GTEST_SKIP() << "checks POSIX mode bits; a Windows file takes its folder's access rules";
#else
  XmlFile file("<r><a/></r>", "map.xml");
  // 0640 differs from the 0644 that a new file gets under the common umask, so a mode that was not
  // carried over is noticed.
  ASSERT_EQ(chmod(file.path().c_str(), 0640), 0);
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  root->createChild("b");
  ASSERT_TRUE(file.document().write());
  EXPECT_NE(file.content().find("<b/>"), std::string::npos) << file.content();
  struct stat info;
  ASSERT_EQ(stat(file.path().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The file is alone in its folder again, so no temporary file stayed beside it.
  EXPECT_EQ(file.dir().listing(), "map.xml\n");
#endif
}

TEST(XmlDocumentSafetyTest, FailedWriteLeavesNoTraceAndOldFileIntact) {
  const std::string original = "<r><a>old</a></r>";
  XmlFile file(original, "map.xml");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  // The tree now differs from the file, so an unwanted write would show in the final comparison.
  root->createChild("new");

  // The folder no/such does not exist, so this write has nowhere to create a file.
  const std::string missing = file.dir().file("no/such/map.xml");
  file.document().setFileName(missing.c_str());
  EXPECT_FALSE(file.document().write()) << missing;

  // The rename fails only after the temporary file was written.
  std::filesystem::create_directory(file.dir().file("taken.xml"));
  // A file cannot be renamed over a folder. The entry inside lets the test see that the folder was
  // not removed to make room.
  file.dir().write("taken.xml/inside", "keep");
  const std::string taken = file.dir().file("taken.xml");
  file.document().setFileName(taken.c_str());
  EXPECT_FALSE(file.document().write()) << taken;
  EXPECT_EQ(readFile(taken + "/inside"), "keep");

  // Covers both failed writes: the temporary file of the second must be removed again.
  EXPECT_EQ(file.dir().listing(), "map.xml\ntaken.xml\n");
  EXPECT_EQ(file.content(), original);
}

TEST(XmlDocumentSafetyTest, WriteIntoReadOnlyFolderFails) {
#ifdef _WIN32
  GTEST_SKIP() << "makes a folder read-only with POSIX mode bits; Windows ignores the read-only "
                  "attribute of folders";
#else
  // Root is not bound by the permission bits, so the write would succeed and the test would fail
  // for no good reason.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string original = "<r><a>old</a></r>";
  XmlFile file(original, "map.xml");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  root->createChild("new");
  // Without the write bit no file can be created in or renamed into the folder, although map.xml
  // itself keeps its own mode.
  ASSERT_EQ(chmod(file.dir().path().c_str(), 0555), 0);
  EXPECT_FALSE(file.document().write());
  // Entries cannot be removed from a folder without write permission, so it is restored before
  // cleanup. The check above is an EXPECT, not an ASSERT, so this line runs even when that check
  // fails.
  chmod(file.dir().path().c_str(), 0755);
  EXPECT_EQ(file.dir().listing(), "map.xml\n");
  EXPECT_EQ(file.content(), original);
#endif
}

}  // namespace
