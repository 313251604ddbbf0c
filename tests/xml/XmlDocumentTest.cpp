/*
 * Runs an XmlDocument against real files in a temporary directory, and against documents built in
 * memory, to pin down what parse, write, reset and clear do to its state. That state has four
 * parts that change separately: the DOM document, the tree of wrappers over its elements, the file
 * name, and the last error with its code and text. Tests based on XmlFile put the markup on disk,
 * get the root wrapper or null from its parse(), and compare content() with what write() left
 * behind.
 */
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <cstring>
#include <string>

#include "support/content/XmlFile.h"
#include "support/files/TempDir.h"
#include "xml/XmlElement.h"

namespace {

TEST(XmlDocumentTest, WrapsOnlyElementChildrenInDocumentOrder) {
  XmlFile file("<r>text<!-- note --><first/>more<?pi x?><second><inner/></second></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(file.document().getLastError(nullptr, 0), 0);
  // The root has six DOM children here: two texts, a comment, a processing instruction and two
  // elements. Just the elements get wrappers, so indexes into getChild are not DOM node positions.
  ASSERT_EQ(root->getChildCount(), 2u);
  EXPECT_EQ(tagOf(root->getChild(0)), "first");
  EXPECT_EQ(tagOf(root->getChild(1)), "second");
  EXPECT_EQ(root->getChild(1)->getChildCount(), 1u);
  EXPECT_EQ(root->getDomElement(), file.document().getDomDocument()->getDocumentElement());
}

TEST(XmlDocumentTest, ParsingAgainReadsTheFileAnew) {
  XmlFile file("<r><a/></r>");
  ASSERT_NE(file.parse(), nullptr);
  writeFile(file.path(), "<other><b/><c/></other>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tagOf(root), "other");
  EXPECT_EQ(root->getChildCount(), 2u);
}

// The same document parsing an XML 1.1 file, then one without a declaration
// (XML 1.0, where U+0080 may stand as it is): the second is read as 1.0.
TEST(XmlDocumentTest, AnXml11FileLeavesTheNextParseToXml10) {
  TempDir dir;
  dir.write("v11.xml", "<?xml version=\"1.1\"?><map/>");
  dir.write("broken11.xml", "<?xml version=\"1.1\"?><map>");
  // The bytes C2 80 are U+0080 in UTF-8. The literal is split after them because b is a hex digit
  // and would otherwise be read as part of the \x80 escape.
  dir.write("c1.xml",
            "<map>a\xc2\x80"
            "b</map>");
  // The second file lacks its end tag, so the version must be forgotten after a parse that breaks
  // off as well as after one that completes. The result of the first parse is therefore not
  // checked.
  for (const char* first : {"v11.xml", "broken11.xml"}) {
    XmlDocument document(dir.file(first).c_str());
    document.parse();
    document.setFileName(dir.file("c1.xml").c_str());
    EXPECT_TRUE(document.parse()) << first;
    EXPECT_NE(document.getRootElement(), nullptr) << first;
  }
}

TEST(XmlDocumentTest, ParseWithoutFileNameFailsAndKeepsTree) {
  XmlFile file("<r><a/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  // With no name, parse must fail before it touches the existing tree: the root pointer taken
  // earlier has to remain the current root, with its child still attached.
  file.document().setFileName(nullptr);
  EXPECT_EQ(file.document().getFileName(), nullptr);
  EXPECT_FALSE(file.document().parse());
  EXPECT_EQ(file.document().getLastError(nullptr, 0), 1);
  EXPECT_EQ(errorTextOf(file.document()), "No file specified");
  EXPECT_EQ(file.document().getRootElement(), root);
  EXPECT_EQ(root->getChildCount(), 1u);
}

TEST(XmlDocumentTest, SuccessfulParseClearsCodeButKeepsText) {
  XmlFile file("<r/>");
  // Sets a code and text by hand. A good parse puts the code back to 0 but leaves the text, so
  // callers must judge by the code and not by whether there is text.
  file.document().setLastError(3, "TODO");
  ASSERT_NE(file.parse(), nullptr);
  char text[16];
  EXPECT_EQ(file.document().getLastError(text, sizeof text), 0);
  EXPECT_STREQ(text, "TODO");
}

TEST(XmlDocumentTest, GetLastErrorCopiesOnlyWholeText) {
  XmlDocument document(nullptr);
  EXPECT_FALSE(document.parse());
  const unsigned length = std::strlen("No file specified");
  struct Case {
    unsigned size;
    std::string expected;
  };
  // The message has 17 characters. Size 17 leaves no room for the terminator and gives an empty
  // string, 18 gives the whole message, and 1 holds the terminator alone. A message that does not
  // fit is dropped, not cut.
  const Case cases[] = {{length, ""}, {length + 1, "No file specified"}, {1, ""}};
  for (const Case& testCase : cases) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(document.getLastError(buffer, testCase.size), 1) << testCase.size;
    EXPECT_EQ(std::string(buffer), testCase.expected.c_str()) << testCase.size;
  }
  // Size 0 must write nothing, not even a terminator, which is what makes the
  // getLastError(nullptr, 0) calls in the other tests possible.
  char untouched = 'x';
  EXPECT_EQ(document.getLastError(&untouched, 0), 1);
  EXPECT_EQ(untouched, 'x');
}

TEST(XmlDocumentTest, FileThatCannotBeOpenedParsesWithoutRoot) {
  TempDir dir;
  // A missing file, a directory and a path below a missing directory all count as a parse that
  // succeeded with code 0. Callers learn of the failure only from the null root.
  const std::string cases[] = {dir.file("missing.xml"), dir.path(), dir.file("no/such/dir.xml")};
  for (const std::string& name : cases) {
    XmlDocument document(name.c_str());
    EXPECT_TRUE(document.parse()) << name;
    EXPECT_EQ(document.getRootElement(), nullptr) << name;
    EXPECT_EQ(document.getDomDocument(), nullptr) << name;
    EXPECT_EQ(document.getLastError(nullptr, 0), 0) << name;
    EXPECT_FALSE(document.write()) << name;
  }
  // The refused writes must not have created a file either.
  EXPECT_EQ(dir.listing(), "");
}

TEST(XmlDocumentTest, ResetDropsTreeAndDocument) {
  XmlFile file("<r><a/></r>");
  ASSERT_NE(file.parse(), nullptr);
  file.document().reset();
  EXPECT_EQ(file.document().getRootElement(), nullptr);
  EXPECT_EQ(file.document().getDomDocument(), nullptr);
  EXPECT_FALSE(file.document().write());
  EXPECT_EQ(file.content(), "<r><a/></r>");
}

TEST(XmlDocumentTest, ClearRemovesRootButKeepsDocument) {
  XmlFile file("<r><a/></r>");
  ASSERT_NE(file.parse(), nullptr);
  // The DOM document is kept to show that clear empties this same object and that
  // createRootElement later puts the new root into it instead of starting another document.
  xercesc::DOMDocument* dom = file.document().getDomDocument();
  file.document().clear();
  EXPECT_EQ(file.document().getRootElement(), nullptr);
  EXPECT_EQ(file.document().getDomDocument(), dom);
  EXPECT_EQ(dom->getDocumentElement(), nullptr);
  EXPECT_FALSE(file.document().write());
  EXPECT_EQ(file.content(), "<r><a/></r>");

  XmlElement* root = file.document().createRootElement("fresh");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(dom->getDocumentElement(), root->getDomElement());
  ASSERT_TRUE(file.document().write());
  EXPECT_EQ(file.content(), "\n<fresh/>");
}

TEST(XmlDocumentTest, CreateRootElementOnlyOnce) {
  TempDir dir;
  const std::string path = dir.file("new.xml");
  XmlDocument document(path.c_str());
  XmlElement* root = document.createRootElement("config");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(document.getRootElement(), root);
  ASSERT_NE(document.getDomDocument(), nullptr);
  // A second root is refused with null, and the write below shows that the first one stays in
  // place.
  EXPECT_EQ(document.createRootElement("other"), nullptr);
  root->createChild("frequency")->setText(60u);
  ASSERT_TRUE(document.write());
  EXPECT_EQ(readFile(path), "\n<config>\n\n  <frequency>60</frequency>\n\n</config>");
}

TEST(XmlDocumentTest, WritesRootOnlyPrettyPrinted) {
  XmlFile file(
      "<?xml version=\"1.0\"?>\n<!-- before -->\n<map><meta><version>3</version></meta>"
      "<data k=\"v\">x</data></map>\n<!-- after -->\n");
  ASSERT_NE(file.parse(), nullptr);
  ASSERT_TRUE(file.document().write());
  EXPECT_EQ(file.content(),
            "\n<map>\n\n  <meta>\n    <version>3</version>\n  </meta>\n\n"
            "  <data k=\"v\">x</data>\n\n</map>");
  // A second rewrite gives the same bytes: the layout does not grow.
  const std::string first = file.content();
  ASSERT_NE(file.parse(), nullptr);
  ASSERT_TRUE(file.document().write());
  EXPECT_EQ(file.content(), first);
}

TEST(XmlDocumentTest, WriteWithoutFileNameFails) {
  XmlDocument document(nullptr);
  ASSERT_NE(document.createRootElement("r"), nullptr);
  EXPECT_FALSE(document.write());
}

TEST(XmlDocumentTest, DeletingRootThroughWrapperTellsDocument) {
  XmlFile file("<r><a/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  // Deleting the wrapper must also take its element out of the DOM and clear the document's own
  // pointer, or getRootElement would hand out a deleted object.
  delete root;
  EXPECT_EQ(file.document().getRootElement(), nullptr);
  EXPECT_EQ(file.document().getDomDocument()->getDocumentElement(), nullptr);
}

}  // namespace
