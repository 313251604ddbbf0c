#include "http/ContentDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/content/Compressed.h"

namespace {

using Coding = ContentDecoder::Coding;
using Form = Compressed::Form;

// Collects what the decoder hands on; refuses once `refuseAfter` bytes came.
class StringSink : public BodySink {
 public:
  bool write(const char* data, size_t length) override {
    text.append(data, length);
    return text.size() <= refuseAfter;
  }
  std::string text;
  size_t refuseAfter = std::string::npos;
};

std::string headerWith(const std::string& fields) {
  return "HTTP/1.1 200 OK\r\n" + fields + "\r\n";
}

// A text that compresses well, as XML does, with every byte value in it.
std::string mapText(size_t length) {
  std::string text;
  for (size_t i = 0; text.size() < length; ++i) {
    text += "<item n=\"" + std::to_string(i) + "\">" + std::string(1, static_cast<char>(i)) +
            "</item>\n";
  }
  text.resize(length);
  return text;
}

TEST(ContentDecoderTest, ReadsTheCodingFromTheHeader) {
  struct CodingCase {
    std::string fields;
    Coding coding;
    std::string unsupported;
  };
  const CodingCase cases[] = {
      {"", Coding::Identity, ""},
      {"Content-Encoding: identity\r\n", Coding::Identity, ""},
      {"Content-Encoding: gzip\r\n", Coding::Gzip, ""},
      {"content-encoding:GZIP\r\n", Coding::Gzip, ""},
      {"Content-Encoding: x-gzip\r\n", Coding::Gzip, ""},
      {"Content-Encoding: deflate \r\n", Coding::Deflate, ""},
      {"Content-Encoding: identity, gzip\r\n", Coding::Gzip, ""},
      {"Content-Encoding: br\r\n", Coding::Unsupported, "br"},
      {"Content-Encoding: compress\r\n", Coding::Unsupported, "compress"},
      {"Content-Encoding: gzip, gzip\r\n", Coding::Unsupported, "gzip, gzip"},
      {"Content-Encoding: gzip\r\nContent-Encoding: br\r\n", Coding::Unsupported, "gzip, br"},
      {"X-Content-Encoding: gzip\r\n", Coding::Identity, ""},
      {"Transfer-Encoding: gzip\r\n", Coding::Identity, ""},
  };
  for (const CodingCase& testCase : cases) {
    const std::string header = headerWith(testCase.fields);
    ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()));
    EXPECT_EQ(decoder.getCoding(), testCase.coding) << testCase.fields;
    EXPECT_EQ(decoder.getUnsupportedCoding(), testCase.unsupported) << testCase.fields;
  }
}

TEST(ContentDecoderTest, DecodesEachFormInPiecesOfAnySize) {
  struct FormCase {
    std::string name;
    std::string fields;
    Form form;
  };
  const FormCase cases[] = {
      {"gzip", "Content-Encoding: gzip\r\n", Form::Gzip},
      {"x-gzip", "Content-Encoding: x-gzip\r\n", Form::Gzip},
      {"deflate in its zlib wrapper", "Content-Encoding: deflate\r\n", Form::ZlibDeflate},
      {"deflate without wrapper", "Content-Encoding: deflate\r\n", Form::RawDeflate},
  };
  const std::string text = mapText(300000);
  for (const FormCase& testCase : cases) {
    const std::string coded = Compressed::of(text, testCase.form);
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{65536}, coded.size()}) {
      const std::string header = headerWith(testCase.fields);
      ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()));
      StringSink sink;
      bool ok = true;
      for (size_t at = 0; at < coded.size() && ok; at += piece) {
        ok = decoder.decode(coded.data() + at, std::min(piece, coded.size() - at), &sink);
      }
      EXPECT_TRUE(ok) << testCase.name << " in pieces of " << piece;
      EXPECT_TRUE(decoder.isComplete()) << testCase.name << " in pieces of " << piece;
      EXPECT_TRUE(sink.text == text) << testCase.name << " in pieces of " << piece;
    }
  }
}

TEST(ContentDecoderTest, EndsFaultsAndBounds) {
  struct EndCase {
    std::string name;
    std::string coding;
    std::string body;
    bool decodes;
    bool complete;
    std::string text;   // handed on
    std::string error;  // empty: none
  };
  const std::string gzipA = Compressed::of("first;", Form::Gzip);
  const std::string gzipB = Compressed::of("second", Form::Gzip);
  const std::string deflated = Compressed::of("only", Form::ZlibDeflate);
  std::string corrupt = Compressed::of(mapText(5000), Form::Gzip);
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
  const EndCase cases[] = {
      {"two gzip members", "gzip", gzipA + gzipB, true, true, "first;second", ""},
      {"bytes after the last member dropped", "gzip", gzipA + "\n\0garbage", true, true, "first;",
       ""},
      {"cut off", "gzip", gzipA.substr(0, gzipA.size() - 3), true, false, "first;", ""},
      {"empty", "gzip", "", true, false, "", ""},
      {"not gzip at all", "gzip", "<map/>", false, false, "", "Malformed compressed body"},
      {"corrupt", "gzip", corrupt, false, false, "", "Malformed compressed body"},
      {"bytes after the deflate stream", "deflate", deflated + "x", false, false, "only",
       "Malformed compressed body"},
  };
  for (const EndCase& testCase : cases) {
    const std::string header = headerWith("Content-Encoding: " + testCase.coding + "\r\n");
    ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()));
    StringSink sink;
    EXPECT_EQ(decoder.decode(testCase.body.data(), testCase.body.size(), &sink), testCase.decodes)
        << testCase.name;
    EXPECT_EQ(decoder.isComplete(), testCase.complete) << testCase.name;
    if (testCase.error.empty()) {
      EXPECT_EQ(decoder.getError(), nullptr) << testCase.name;
      EXPECT_EQ(sink.text, testCase.text) << testCase.name;
    } else {
      ASSERT_NE(decoder.getError(), nullptr) << testCase.name;
      EXPECT_STREQ(decoder.getError(), testCase.error.c_str()) << testCase.name;
      EXPECT_EQ(sink.text.substr(0, testCase.text.size()), testCase.text) << testCase.name;
    }
  }
}

TEST(ContentDecoderTest, ABombIsRefusedAtTheBoundAndASinkThatRefusesStopsIt) {
  // 64 MiB of zeros in about 64 KiB: zlib's full ratio.
  const std::string bomb = Compressed::of(std::string(64u << 20, '\0'), Form::Gzip);
  ASSERT_LT(bomb.size(), 100000u);
  const std::string header = headerWith("Content-Encoding: gzip\r\n");
  {
    ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()), 1u << 20);
    StringSink sink;
    EXPECT_FALSE(decoder.decode(bomb.data(), bomb.size(), &sink));
    ASSERT_NE(decoder.getError(), nullptr);
    EXPECT_STREQ(decoder.getError(), "Decoded body too large");
    EXPECT_LE(sink.text.size(), size_t{1} << 20);
    EXPECT_FALSE(decoder.isComplete());
  }
  // Without a bound given, the program's own: 1 GiB.
  EXPECT_EQ(TransferLimits().maxDecodedBytes, uint64_t{1} << 30);
  {
    ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()));
    StringSink sink;
    sink.refuseAfter = 100000;
    EXPECT_FALSE(decoder.decode(bomb.data(), bomb.size(), &sink));
    EXPECT_EQ(decoder.getError(), nullptr);
    EXPECT_LE(sink.text.size(), 100000u + 65536u);
  }
}

TEST(ContentDecoderTest, AnIdentityBodyGoesOnUnchanged) {
  const std::string header = headerWith("");
  ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()));
  StringSink sink;
  const std::string gzip = Compressed::of("x", Form::Gzip);
  EXPECT_TRUE(decoder.decode(gzip.data(), gzip.size(), &sink));
  EXPECT_TRUE(decoder.isComplete());
  EXPECT_EQ(sink.text, gzip);
}

}  // namespace
