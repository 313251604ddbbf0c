/*
 * Compresses a whole text with a single zlib deflate call and throws when zlib reports a failure.
 */
#include "support/content/Compressed.h"

#include <zlib.h>

#include <stdexcept>

std::string Compressed::of(const std::string& text, Form form) {
  // windowBits also selects the wrapper: 15 gives a zlib header, 16 more gives gzip, and a
  // negative value gives raw deflate.
  int windowBits = 15;
  if (form == Form::Gzip) windowBits = 16 + 15;
  if (form == Form::RawDeflate) windowBits = -15;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound() leaves room to finish in one call; the string is cut to total_out afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}
