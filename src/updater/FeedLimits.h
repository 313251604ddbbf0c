#pragma once

// How long each text of the feed may be: the one place for every figure the
// reader, the check and the feed host's tool apply to titles, links, the map
// path, the feed time and the sha256 and size texts. All are bytes, without
// the NUL a buffer of the text adds.

class FeedLimits {
 public:
  // The longest title, link and map path (save path, '/', title) a check
  // takes. A longer one is passed over, never cut: a cut title or link would
  // name another file.
  static constexpr int MaxTitleBytes = 254;
  static constexpr int MaxLinkBytes = 254;
  static constexpr int MaxMapPathBytes = 511;

  // The longest feed time kept and sent back with the next request; a longer
  // one is cut.
  static constexpr int MaxFeedTimeBytes = 49;

  // How much of each text the reader keeps. A title far past the longest
  // name a map may have, so that a leftover file is compared with every
  // listed name whole; a link one byte past the longest one, so that a
  // longer link shows. A sha256 or size text that reaches its figure is no
  // checksum or size.
  static constexpr int ReadTitleBytes = 1023;
  static constexpr int ReadLinkBytes = MaxLinkBytes + 1;
  static constexpr int ReadCheckTextBytes = 127;
};
