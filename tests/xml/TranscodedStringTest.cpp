/*
 * Checks that UTF-8 text becomes a UTF-16 copy, that null text gives a null string, and that an
 * invalid element name raises out of createChild without adding a child.
 */
#include "xml/TranscodedString.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

TEST(TranscodedStringTest, HoldsUtf16CopyOfText) {
  // The bytes C3 A9 are UTF-8 for U+00E9, so five bytes become four UTF-16 units.
  TranscodedString text("map\xc3\xa9");
  ASSERT_NE(text.getString(), nullptr);
  EXPECT_EQ(std::u16string(text.getString()), u"map\u00e9");
}

TEST(TranscodedStringTest, NullTextHoldsNone) {
  TranscodedString text(nullptr);
  EXPECT_EQ(text.getString(), nullptr);
}

// Under the leak checker this shows that the copy goes when the DOM call raises.
TEST(TranscodedStringTest, CopyReleasedWhenDomCallRaises) {
  XmlDocument document(nullptr);
  XmlElement* root = document.createRootElement("root");
  ASSERT_NE(root, nullptr);
  EXPECT_THROW(root->createChild("not a name"), xercesc::DOMException);
  EXPECT_EQ(root->getChildCount(), 0u);
}
