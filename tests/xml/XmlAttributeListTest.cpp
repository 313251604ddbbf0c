/*
 * Exercises attribute access through the wrapper list and compares it with the DOM element
 * underneath. The fixture parses a small document and takes the root and its list from it; the
 * tests then change attributes through the list or a wrapper and read them back through the
 * wrapper, the DOM or the written file. The two views can differ: setting a new name through the
 * list reaches the DOM but adds no wrapper, so both sides are checked.
 */
#include "xml/XmlAttributeList.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/content/XmlFile.h"
#include "xml/XmlAttr.h"
#include "xml/XmlElement.h"

namespace {

// A missing wrapper gives "(null)", so a failed lookup shows as a text mismatch and not as a
// crash.
std::string nameOf(XmlAttr* attribute) {
  if (attribute == nullptr) return "(null)";
  char name[64];
  attribute->getName(name, sizeof name);
  return name;
}

// Unlike nameOf this dereferences its argument, so callers need a wrapper that exists.
std::string valueOf(XmlAttr* attribute) {
  char value[256];
  attribute->getValue(value, sizeof value);
  return value;
}

// Goes past the wrappers. The DOM gives an empty string, not null, for an attribute that is
// missing.
std::u16string domValue(XmlElement* element, const char16_t* name) {
  return element->getDomElement()->getAttribute(name);
}

class XmlAttributeListTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use root_ and list_
  // unchecked.
  void SetUp() override {
    root_ = file_.parse();
    ASSERT_NE(root_, nullptr);
    list_ = root_->getAttributes();
    ASSERT_NE(list_, nullptr);
  }
  XmlFile file_{"<r a='1' b='2'><child id='7'/></r>"};
  XmlElement* root_ = nullptr;
  XmlAttributeList* list_ = nullptr;
};

TEST_F(XmlAttributeListTest, ListsFindsAndIndexesWrappedAttributes) {
  EXPECT_EQ(list_->getCount(), 2u);
  EXPECT_EQ(nameOf(list_->getAttribute(0)), "a");
  EXPECT_EQ(nameOf(list_->getAttribute(1)), "b");
  EXPECT_EQ(list_->getAttribute(2), nullptr);
  // The lookup ignores case: "B" finds the wrapper of b.
  EXPECT_EQ(list_->findAttribute("B"), list_->getAttribute(1));
  EXPECT_EQ(list_->findAttribute("c"), nullptr);
  EXPECT_EQ(list_->getDomElement(), root_->getDomElement());
}

TEST_F(XmlAttributeListTest, SetAttributeChangesDomButMakesNoWrapper) {
  list_->setAttribute("c", 5);
  EXPECT_EQ(domValue(root_, u"c"), u"5");
  EXPECT_EQ(list_->getCount(), 2u);
  EXPECT_EQ(list_->findAttribute("c"), nullptr);

  // An existing name is overwritten in place, and its wrapper shows the new value.
  list_->setAttribute("a", "x");
  EXPECT_EQ(valueOf(list_->findAttribute("a")), "x");
  EXPECT_EQ(list_->getCount(), 2u);
}

TEST_F(XmlAttributeListTest, SetAttributeFormatsEveryKindInFull) {
  char huge[64];
  // The expected text comes from the same "%f" format: a sign, 38 digits, the point and six
  // decimals make 46 characters, which fit in 64.
  std::snprintf(huge, sizeof huge, "%f", static_cast<double>(-3e37f));
  const std::string longText(2000, 'y');
  struct Case {
    const char* input;
    // Captureless lambdas convert to this plain pointer, so the long text comes in as a parameter.
    void (*set)(XmlAttributeList*, const std::string&);
    std::u16string expected;
  };
  const Case cases[] = {
      {"float", [](XmlAttributeList* l, const std::string&) { l->setAttribute("v", 2.5f); },
       u"2.500000"},
      {"unsigned", [](XmlAttributeList* l, const std::string&) { l->setAttribute("v", 42u); },
       u"42"},
      {"int", [](XmlAttributeList* l, const std::string&) { l->setAttribute("v", -3); }, u"-3"},
      {"bool", [](XmlAttributeList* l, const std::string&) { l->setAttribute("v", true); }, u"1"},
      {"huge float", [](XmlAttributeList* l, const std::string&) { l->setAttribute("v", -3e37f); },
       std::u16string(huge, huge + std::strlen(huge))},
      {"formatted long",
       [](XmlAttributeList* l, const std::string& text) {
         l->setAttributeFormatted("v", "%s!", text.c_str());
       },
       std::u16string(longText.begin(), longText.end()) + u"!"},
  };
  for (const Case& testCase : cases) {
    // The cases share the attribute v, so each result is checked before the next case overwrites
    // it.
    testCase.set(list_, longText);
    EXPECT_EQ(domValue(root_, u"v"), testCase.expected) << testCase.input;
  }
}

TEST_F(XmlAttributeListTest, SetValueChangesTheWrappedAttribute) {
  XmlAttr* attribute = list_->findAttribute("a");
  ASSERT_NE(attribute, nullptr);
  struct Case {
    const char* input;
    void (*set)(XmlAttr*);
    std::string expected;
  };
  // 4294967295 is the largest 32-bit unsigned value; formatted as signed it would read -1.
  const Case cases[] = {
      {"true", [](XmlAttr* a) { a->setValue(true); }, "1"},
      {"false", [](XmlAttr* a) { a->setValue(false); }, "0"},
      {"2.5f", [](XmlAttr* a) { a->setValue(2.5f); }, "2.500000"},
      {"-3", [](XmlAttr* a) { a->setValue(-3); }, "-3"},
      {"4294967295u", [](XmlAttr* a) { a->setValue(4294967295u); }, "4294967295"},
      {"text", [](XmlAttr* a) { a->setValue("caf\xc3\xa9"); }, "caf\xc3\xa9"},
      {"formatted", [](XmlAttr* a) { a->setValueFormatted("%d/%s", 3, "x"); }, "3/x"},
  };
  for (const Case& testCase : cases) {
    testCase.set(attribute);
    EXPECT_EQ(valueOf(attribute), testCase.expected) << testCase.input;
  }
  // The last case set "3/x", so this shows that writes through the wrapper reach the DOM.
  EXPECT_EQ(domValue(root_, u"a"), u"3/x");
}

TEST_F(XmlAttributeListTest, GetNameCutsToBuffer) {
  XmlAttr* id = root_->getChild(0)->getAttributes()->findAttribute("ID");
  ASSERT_NE(id, nullptr);
  // Filled with x so that a byte left unwritten shows in the comparisons below.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // Two bytes hold one character and the terminator, so "id" is cut to "i".
  id->getName(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), std::string("i\0", 2));
  id->getValue(buffer, 4);
  // The rest of the buffer is zeroed too, not just the byte after the 7.
  EXPECT_EQ(std::string(buffer, 4), std::string("7\0\0\0", 4));
}

TEST_F(XmlAttributeListTest, DeleteAttributeTakesItOffTheElement) {
  // Deleting null is accepted and changes nothing.
  list_->deleteAttribute(nullptr);
  EXPECT_EQ(list_->getCount(), 2u);
  list_->deleteAttribute(list_->findAttribute("a"));
  EXPECT_EQ(list_->getCount(), 1u);
  EXPECT_FALSE(root_->getDomElement()->hasAttribute(u"a"));
  // The remaining wrapper moves down, so b is now at index 0.
  EXPECT_EQ(nameOf(list_->getAttribute(0)), "b");

  list_->deleteAllAttributes();
  EXPECT_EQ(list_->getCount(), 0u);
  EXPECT_EQ(root_->getDomElement()->getAttributes()->getLength(), 0u);
  ASSERT_TRUE(file_.document().write());
  EXPECT_EQ(file_.content().find("b="), std::string::npos) << file_.content();
}

TEST_F(XmlAttributeListTest, DiscardingElementLeavesItsAttributes) {
  // Fetched before the wrapper is discarded, so the check below needs only the DOM element.
  xercesc::DOMElement* child = root_->getChild(0)->getDomElement();
  root_->getChild(0)->discardTree();
  EXPECT_EQ(std::u16string(child->getAttribute(u"id")), u"7");
}

TEST_F(XmlAttributeListTest, InvalidNameRaisesToCaller) {
  EXPECT_THROW(list_->setAttribute("no good", "1"), xercesc::DOMException);
  // Still a and b: the refused name left nothing behind on the element.
  EXPECT_EQ(root_->getDomElement()->getAttributes()->getLength(), 2u);
}

}  // namespace
