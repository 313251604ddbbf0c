/*
 * Runs a state machine over the framing: a size line, that many bytes of data, CR LF, and again
 * until a size of 0 leads to the trailer lines and the closing empty line. The state, the size and
 * the line counts are members, so a piece may end anywhere, even between a CR and its LF, and the
 * next decode() call goes on from there. Done and Failed have no way out.
 */
#include "http/ChunkedDecoder.h"

#include <cstring>

// Implementation notes. A byte of body always comes from a byte of input at
// the same or a later position, so the body can be written over the framing it
// came in. Chunk data moves in runs; the framing is read byte by byte.

namespace {

constexpr const char* BadSizeText = "Malformed chunked answer: bad chunk size";
constexpr const char* SizeTooLargeText = "Malformed chunked answer: chunk size too large";
constexpr const char* SizeLineTooLongText = "Malformed chunked answer: chunk size line too long";
constexpr const char* BadLineEndText = "Malformed chunked answer: line not ended by CR LF";
constexpr const char* NoDataEndText = "Malformed chunked answer: chunk data not followed by CR LF";
constexpr const char* TrailerTooLongText = "Malformed chunked answer: trailer too long";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t ChunkedDecoder::decode(char* data, size_t length) {
  size_t out = 0;
  size_t in = 0;
  while (in < length && state_ != State::Done && state_ != State::Failed) {
    if (state_ == State::Data) {
      size_t run = length - in;
      // A run ends with the piece or with the chunk, whichever comes first. If 2 bytes of a 5-byte
      // chunk are here, size_ drops to 3 and the state stays Data for the next call.
      if (run > size_) run = static_cast<size_t>(size_);
      // Source and target can overlap, which memcpy does not allow.
      std::memmove(data + out, data + in, run);
      out += run;
      in += run;
      size_ -= run;
      // size_ is 0 again at this point, and the next size line relies on it when it adds its
      // digits.
      if (size_ == 0) state_ = State::DataCr;
      continue;
    }
    const char c = data[in++];
    switch (state_) {
      case State::SizeStart:
      case State::SizeDigits: {
        int digit = hexValue(c);
        if (digit >= 0) {
          // On failure countLineByte() has already set the state and the error; the loop then
          // ends.
          if (!countLineByte()) break;
          // "1a" gives 1, then 1 * 16 + 10 = 26. The bound is tested after each digit, so the
          // value multiplied is at most 2^40 and cannot overflow.
          size_ = size_ * 16 + static_cast<uint64_t>(digit);
          if (size_ > MaxChunkSize) {
            fail(SizeTooLargeText);
          } else {
            state_ = State::SizeDigits;
          }
        } else if (state_ == State::SizeDigits && (c == ';' || c == ' ' || c == '\t')) {
          if (countLineByte()) state_ = State::Extension;
        } else if (state_ == State::SizeDigits && c == '\r') {
          state_ = State::SizeLf;
        } else {
          // In SizeStart this also catches an empty size line or one that opens with an extension:
          // at least one digit is required.
          fail(c == '\n' ? BadLineEndText : BadSizeText);
        }
        break;
      }
      case State::Extension:
        if (c == '\r') {
          state_ = State::SizeLf;
        } else if (c == '\n') {
          fail(BadLineEndText);
        } else {
          countLineByte();
        }
        break;
      case State::SizeLf:
        if (c != '\n') {
          fail(BadLineEndText);
        } else {
          lineLength_ = 0;
          // A size of 0 marks the last chunk, which has no data and no CR LF after it.
          state_ = size_ == 0 ? State::TrailerStart : State::Data;
        }
        break;
      case State::DataCr:
        if (c == '\r') {
          state_ = State::DataLf;
        } else {
          fail(NoDataEndText);
        }
        break;
      case State::DataLf:
        if (c == '\n') {
          state_ = State::SizeStart;
        } else {
          fail(NoDataEndText);
        }
        break;
      case State::TrailerStart:
      case State::TrailerLine:
        if (c == '\r') {
          // A CR at the start of a line means the line is empty and ends the framing; after other
          // bytes it only ends that trailer line.
          state_ = state_ == State::TrailerStart ? State::FinalLf : State::TrailerLf;
        } else if (c == '\n') {
          fail(BadLineEndText);
        } else if (countLineByte()) {
          state_ = State::TrailerLine;
        }
        break;
      case State::TrailerLf:
        if (c != '\n') {
          fail(BadLineEndText);
        } else {
          // Only the line's count restarts; trailerLength_ runs on across all trailer lines.
          lineLength_ = 0;
          state_ = State::TrailerStart;
        }
        break;
      case State::FinalLf:
        if (c == '\n') {
          state_ = State::Done;
        } else {
          fail(BadLineEndText);
        }
        break;
      // Not reached: Data is handled above and the loop condition keeps out the other two.
      case State::Data:
      case State::Done:
      case State::Failed:
        break;
    }
  }
  return out;
}

// Only the pointer is kept, so `error` must outlive the decoder, as the constants above do.
void ChunkedDecoder::fail(const char* error) {
  state_ = State::Failed;
  error_ = error;
}

bool ChunkedDecoder::countLineByte() {
  const bool trailer = state_ == State::TrailerStart || state_ == State::TrailerLine;
  // The 4096th byte of a line still passes and the 4097th fails. Trailer bytes count toward both
  // bounds, so four full lines use up the trailer's 16384.
  if (++lineLength_ > MaxLineLength) {
    fail(trailer ? TrailerTooLongText : SizeLineTooLongText);
    return false;
  }
  if (trailer && ++trailerLength_ > MaxTrailerLength) {
    fail(TrailerTooLongText);
    return false;
  }
  return true;
}
