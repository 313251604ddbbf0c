/*
 * Checks the wrapper elements from three sides: converting text to and from numbers, looking up
 * and changing children, and keeping the wrapper tree in step with the DOM below it. The
 * conversion tests share a fixture whose document has no file name, so they work in memory. The
 * others parse a small file and inspect both trees, and some write the file and compare or reread
 * it. Wrappers and DOM nodes can deliberately part company, as the discardTree and setText tests
 * show.
 */
#include "xml/XmlElement.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/dom/DOMText.hpp>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/content/XmlFile.h"
#include "xml/XmlAttributeList.h"
#include "xml/XmlDocument.h"

namespace {

// Number of element children with tag `name` in the DOM itself.
XMLSize_t domCount(XmlElement* element, const char16_t* name) {
  // The search covers the whole subtree below the element, so a tag nested deeper is counted too.
  // The deletion tests rely on this to look for x inside b.
  return element->getDomElement()->getElementsByTagName(name)->getLength();
}

// A fresh created document whose root holds `text`.
class TextElementTest : public ::testing::Test {
 protected:
  // Each call replaces the text of the one shared root, so a loop can run many cases on a single
  // document.
  XmlElement* withText(const char* text) {
    root_->setText(text);
    return root_;
  }
  // Must be declared before root_, whose initialiser calls into it.
  XmlDocument document_{nullptr};
  XmlElement* root_ = document_.createRootElement("value");
};

TEST_F(TextElementTest, ReadsSignedWholeNumbersAsStrtolWithBaseZero) {
  struct Case {
    const char* input;
    bool ok;
    int value;
  };
  // A text of 101 characters. If a reader cut it to a short buffer, the final 5 would be lost and
  // the result would be 0.
  const std::string longNumber = std::string(100, '0') + "5";
  // The prefix chooses the base: 0x1A is 26 and 010 is octal 8. Reading stops at the first
  // character that does not fit, so 12abc gives 12. It fails when there is no digit to start with
  // or when the value lies outside the range of int.
  const Case cases[] = {
      {"0x1A", true, 26},
      {"010", true, 8},
      {"12abc", true, 12},
      // 0 followed by "x", as the C standard reads it, on every platform.
      {"0x", true, 0},
      {" -0xg", true, 0},
      {"x0", false, 0},
      {" \t42 \n", true, 42},
      {"-7", true, -7},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {longNumber.c_str(), true, 5},
      {"", false, 0},
      {"abc", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& testCase : cases) {
    // The start value shows that a failed read leaves the caller's variable alone, so callers may
    // put a default there beforehand.
    int value = 12345;
    EXPECT_EQ(withText(testCase.input)->getText(value), testCase.ok) << testCase.input;
    EXPECT_EQ(value, testCase.ok ? testCase.value : 12345) << testCase.input;
  }
}

TEST_F(TextElementTest, ReadsUnsignedOnlyUpToTheSignedLimit) {
  struct Case {
    const char* input;
    bool ok;
    unsigned value;
  };
  // The accepted range is 0 to 2147483647. A minus sign or a larger value is refused instead of
  // wrapping round.
  const Case cases[] = {
      {"2147483647", true, 2147483647u},
      {"0x10", true, 16u},
      {"0", true, 0u},
      {"-1", false, 0u},
      {"2147483648", false, 0u},
      {"4294967295", false, 0u},
      {"", false, 0u},
  };
  for (const Case& testCase : cases) {
    unsigned value = 777u;
    EXPECT_EQ(withText(testCase.input)->getText(value), testCase.ok) << testCase.input;
    EXPECT_EQ(value, testCase.ok ? testCase.value : 777u) << testCase.input;
  }
}

TEST_F(TextElementTest, ReadsFloatAsAtofAndNeverFails) {
  struct Case {
    const char* input;
    float value;
  };
  // Text without a number gives 0 and still returns true, so the result cannot tell "abc" from a
  // real zero.
  const Case cases[] = {{"2.5", 2.5f}, {" -1e3", -1000.0f}, {"abc", 0.0f}, {"", 0.0f}};
  for (const Case& testCase : cases) {
    float value = 9.0f;
    EXPECT_TRUE(withText(testCase.input)->getText(value)) << testCase.input;
    EXPECT_EQ(value, testCase.value) << testCase.input;
  }
}

TEST_F(TextElementTest, ReadsBoolOnlyFromExactlyOneOrZero) {
  struct Case {
    const char* input;
    bool ok;
    bool value;
  };
  const Case cases[] = {{"1", true, true},    {"0", true, false},   {"1\n", false, false},
                        {" 0", false, false}, {"10", false, false}, {"true", false, false},
                        {"", false, false}};
  for (const Case& testCase : cases) {
    // Both start values are tried, since a failed read that wrongly stored false would go unseen
    // if the variable were already false.
    for (bool before : {false, true}) {
      bool value = before;
      EXPECT_EQ(withText(testCase.input)->getText(value), testCase.ok) << testCase.input;
      EXPECT_EQ(value, testCase.ok ? testCase.value : before) << testCase.input;
    }
  }
}

TEST_F(TextElementTest, NumberWritersFormatInFull) {
  char huge[64];
  // The float nearest to 1e38 is not a 1 followed by zeros, so the expected digits are produced
  // with %f from the same float.
  std::snprintf(huge, sizeof huge, "%f", static_cast<double>(1e38f));
  const std::string longText(3000, 'x');
  struct Case {
    const char* input;
    // A plain function pointer accepts only lambdas that capture nothing, which is why the long
    // text is handed in as an argument.
    void (*write)(XmlElement*, const std::string&);
    std::string expected;
  };
  const Case cases[] = {
      {"true", [](XmlElement* e, const std::string&) { e->setText(true); }, "1"},
      {"false", [](XmlElement* e, const std::string&) { e->setText(false); }, "0"},
      {"2.5f", [](XmlElement* e, const std::string&) { e->setText(2.5f); }, "2.500000"},
      {"-3", [](XmlElement* e, const std::string&) { e->setText(-3); }, "-3"},
      {"4294967295u", [](XmlElement* e, const std::string&) { e->setText(4294967295u); },
       "4294967295"},
      {"1e38f", [](XmlElement* e, const std::string&) { e->setText(1e38f); }, huge},
      {"formatted",
       [](XmlElement* e, const std::string&) { e->setTextFormatted("%s-%03d", "v", 7); }, "v-007"},
      {"formatted long",
       [](XmlElement* e, const std::string& text) { e->setTextFormatted("<%s>", text.c_str()); },
       "<" + longText + ">"},
  };
  for (const Case& testCase : cases) {
    testCase.write(root_, longText);
    // The buffer has 16 bytes more than expected, so output that is too long shows up as a
    // mismatch and is not cut down to a match.
    std::vector<char> text(testCase.expected.size() + 16, 'x');
    root_->getText(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(std::string(text.data()), testCase.expected) << testCase.input;
  }
  // Writing and reading are not symmetric for unsigned: 4294967295 is written in full but lies
  // above the limit of the reader, which returns false and leaves the 1.
  root_->setText(4294967295u);
  unsigned value = 1u;
  EXPECT_FALSE(root_->getText(value));
  EXPECT_EQ(value, 1u);
}

TEST_F(TextElementTest, TextReadersCutToBufferAndZeroFill) {
  XmlElement* element = root_->createChild("version");
  element->setText("ab");
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The size includes the terminator, so 4 leaves room for "ver" out of "version".
  element->getTagName(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), std::string("ver\0", 4));
  std::memset(buffer, 'x', sizeof buffer);
  // Of the 6 bytes allowed, two hold the text and four are zeroed. The two bytes after them must
  // keep their x, which proves that nothing is written past the given size.
  element->getText(buffer, 6);
  EXPECT_EQ(std::string(buffer, 8), std::string("ab\0\0\0\0xx", 8));
  element->getText(buffer, 1);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(XmlElementTest, TextJoinsDescendantTextWithoutComments) {
  XmlFile file("<v>1<!-- no --><b>2</b><![CDATA[3]]></v>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  int value = 0;
  // The number is read from the joined text 1, 2 and 3, taken from the root itself, a child
  // element and a CDATA section.
  ASSERT_TRUE(root->getText(value));
  EXPECT_EQ(value, 123);
}

TEST(XmlElementTest, FindChildCountsOnlyMatchingTagsRegardlessOfCase) {
  XmlFile file("<r><a id='1'/>text<b/><!-- c --><A id='3'/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->getChildCount(), 3u);
  struct Case {
    const char* input;
    unsigned occurrence;
    XmlElement* expected;
  };
  // The occurrence counts from zero among matching tags only. For "A" and 1 the search passes a,
  // skips b and returns the third child, whose index in getChild is 2.
  const Case cases[] = {
      {"A", 1, root->getChild(2)}, {"a", 0, root->getChild(0)}, {"a", 2, nullptr},
      {"b", 0, root->getChild(1)}, {"B", 1, nullptr},           {"c", 0, nullptr},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(root->findChild(testCase.input, testCase.occurrence), testCase.expected)
        << testCase.input << " " << testCase.occurrence;
  }
  EXPECT_EQ(root->getChild(root->getChildCount()), nullptr);
  EXPECT_EQ(root->getChild(1)->getChild(0), nullptr);
  EXPECT_EQ(root->getChild(1)->getParent(), root);
  EXPECT_EQ(root->getParent(), nullptr);
}

TEST(XmlElementTest, CreateChildAppendsLastInWrappersAndFile) {
  XmlFile file("<r><a/><b/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  XmlElement* created = root->createChild("c");
  ASSERT_NE(created, nullptr);
  created->setText(5u);
  EXPECT_EQ(root->getChild(2), created);
  EXPECT_EQ(created->getParent(), root);
  ASSERT_TRUE(file.document().write());

  // Reading the file back shows that the new child went last in the DOM as well as in the wrapper
  // list. From here on, only pointers from the new tree are used.
  XmlElement* reread = file.parse();
  ASSERT_NE(reread, nullptr);
  ASSERT_EQ(reread->getChildCount(), 3u);
  EXPECT_EQ(tagOf(reread->getChild(2)), "c");
  EXPECT_EQ(textOf(reread->getChild(2)), "5");
  EXPECT_EQ(reread->getDomElement()->getLastElementChild(), reread->getChild(2)->getDomElement());
}

TEST(XmlElementTest, DeleteChildRemovesWrapperAndDomElement) {
  XmlFile file("<r><a/><b><x/></b><c/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  root->deleteChild(nullptr);
  EXPECT_EQ(root->getChildCount(), 3u);

  // Removing b takes its nested x out of the DOM with it, and the wrapper list closes up, so c
  // moves from index 2 to 1. Code that deletes while looping over indexes must allow for that.
  root->deleteChild(root->findChild("b", 0));
  EXPECT_EQ(root->getChildCount(), 2u);
  EXPECT_EQ(tagOf(root->getChild(1)), "c");
  EXPECT_EQ(domCount(root, u"b"), 0u);
  EXPECT_EQ(domCount(root, u"x"), 0u);

  root->deleteAllChildren();
  EXPECT_EQ(root->getChildCount(), 0u);
  EXPECT_EQ(root->getDomElement()->getChildElementCount(), 0u);
  ASSERT_TRUE(file.document().write());
  EXPECT_EQ(file.content(), "\n<r/>");
}

TEST(XmlElementTest, DiscardTreeDropsWrappersButLeavesDom) {
  XmlFile file("<r><a k='v'><x/></a><b/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  // The DOM pointer is fetched first because the wrapper is gone after discardTree. The element it
  // stood for, with its attribute and its child, stays in the document.
  xercesc::DOMElement* domA = root->getChild(0)->getDomElement();
  root->getChild(0)->discardTree();
  EXPECT_EQ(root->getChildCount(), 1u);
  EXPECT_EQ(tagOf(root->getChild(0)), "b");
  EXPECT_EQ(domCount(root, u"a"), 1u);
  EXPECT_EQ(domCount(root, u"x"), 1u);
  EXPECT_EQ(std::u16string(domA->getAttribute(u"k")), u"v");
}

TEST(XmlElementTest, SetTextReplacesChildElementsButKeepsTheirWrappers) {
  XmlFile file("<r><a/><b/></r>");
  XmlElement* root = file.parse();
  ASSERT_NE(root, nullptr);
  // The new text replaces the DOM children, but the wrappers for a and b stay in the list and now
  // stand for elements outside the tree. getChildCount and the DOM therefore disagree from here
  // on.
  root->setText("plain");
  EXPECT_EQ(root->getChildCount(), 2u);
  EXPECT_EQ(root->getDomElement()->getChildElementCount(), 0u);
  EXPECT_EQ(textOf(root), "plain");

  // Deleting such a wrapper must cope with an element that no longer has a parent, and must leave
  // the new text as it is.
  root->deleteChild(root->getChild(0));
  EXPECT_EQ(root->getChildCount(), 1u);
  EXPECT_EQ(textOf(root), "plain");
  ASSERT_TRUE(file.document().write());
  EXPECT_EQ(file.content(), "\n<r>plain</r>");
}

}  // namespace
