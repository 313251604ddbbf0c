/*
 * Fills a FeedItems with 150 items whose links repeat, shrink, go empty or run too long from one
 * to the next, then reads them back forwards, backwards and in scattered order. Titles, versions,
 * checksums and sizes follow from remainders of the item's index, so the reading loop can work out
 * afresh what an item must hold. Afterwards the same object is cleared and filled again.
 */
#include "updater/FeedItems.h"

#include <gtest/gtest.h>

#include <string>

#include <vector>
#include "http/BodyCheck.h"
#include "updater/FeedLimits.h"

namespace {

// Links are kept as what differs from the link before: every link must come
// back whole, whichever item is asked for first.
TEST(FeedItemsTest, GivesBackEveryLinkInAnyOrder) {
  std::vector<std::string> links;
  for (int n = 0; n < 150; ++n) {
    switch (n % 6) {
      case 0:
        links.push_back("http://maps.example.org/maps/m" + std::to_string(n) + ".map");
        break;
      case 1:
        links.push_back(links.back());  // the same again
        break;
      case 2:
        links.push_back("http://maps.example.org/maps/m");  // a prefix of the one before
        break;
      case 3:
        links.push_back("");
        break;
      case 4:
        links.push_back(std::string(300, 'l'));  // cut to 255 bytes
        break;
      default:
        links.push_back("http://mirror.example.org/" + std::to_string(n));
        break;
    }
  }
  // Checks are kept after the link's piece: some items have them, a few
  // malformed, most none.
  auto hexOf = [](size_t n) {
    // Sixteen different texts come out of this: hexOf(1) starts with 123, and hexOf(17) equals it.
    std::string hex(64, '0');
    for (size_t i = 0; i < hex.size(); ++i) hex[i] = "0123456789abcdef"[(n + i) % 16];
    return hex;
  };
  FeedItems items;
  for (size_t n = 0; n < links.size(); ++n) {
    FeedItems::Extras extras;
    const std::string sha256 = n % 5 == 4 ? "not hex" : hexOf(n);
    const std::string size = std::to_string(n * 1000);
    // Remainder 0 gets two good fields, 1 only a malformed size, 4 only a malformed checksum, 2
    // and 3 neither. Extras holds pointers into sha256 and size, so both strings must live until
    // addItem returns.
    if (n % 5 == 0 || n % 5 == 4) extras.sha256Text = sha256.c_str();
    if (n % 5 == 0 || n % 5 == 1) extras.sizeText = n % 5 == 1 ? "x" : size.c_str();
    items.addItem(n % 2 == 0, ("t" + std::to_string(n)).c_str(), links[n].c_str(),
                  static_cast<unsigned>(n), extras);
  }
  ASSERT_EQ(items.getItemCount(), links.size());
  std::vector<size_t> order;
  for (size_t n = 0; n < links.size(); ++n) order.push_back(n);
  for (size_t n = links.size(); n-- > 0;) order.push_back(n);
  // 37 shares no factor with 150, so this visits each index exactly once: 0, 37, 74, 111, 148, 35
  // and so on.
  for (size_t n = 0; n < links.size(); ++n) order.push_back((n * 37) % links.size());
  for (size_t index : order) {
    const FeedItems::Item item = items.getItem(index);
    const std::string expected = links[index].substr(0, FeedLimits::ReadLinkBytes);
    EXPECT_EQ(item.link, expected) << index;
    EXPECT_EQ(item.linkLength, expected.size()) << index;
    EXPECT_EQ(std::string(item.title), "t" + std::to_string(index)) << index;
    EXPECT_EQ(items.getTitle(index), "t" + std::to_string(index)) << index;
    EXPECT_EQ(item.hasTitle, index % 2 == 0) << index;
    EXPECT_EQ(items.hasTitle(index), index % 2 == 0) << index;
    EXPECT_EQ(item.version, index) << index;
    EXPECT_EQ(item.hasSha256, index % 5 == 0) << index;
    EXPECT_EQ(item.badSha256, index % 5 == 4) << index;
    EXPECT_EQ(item.hasSize, index % 5 == 0) << index;
    EXPECT_EQ(item.badSize, index % 5 == 1) << index;
    if (item.hasSha256) {
      EXPECT_EQ(BodyCheck::toHex(item.sha256), hexOf(index)) << index;
    }
    if (item.hasSize) {
      EXPECT_EQ(item.size, index * 1000) << index;
    }
  }
  items.clear();
  EXPECT_EQ(items.getItemCount(), 0u);
  // After clear() there is no link before this one to build on, so it has to come back whole by
  // itself.
  items.addItem(true, "a", "http://x/a", 1);
  EXPECT_STREQ(items.getItem(0).link, "http://x/a");
}

}  // namespace
