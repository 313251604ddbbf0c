#pragma once

// Takes the chunked framing off a body, piece by piece as it arrives.
//
// Chunk sizes are hexadecimal; chunk extensions and trailer lines are read and
// dropped. Lines end in CR LF. Every line and every size is bounded, so a
// hostile peer cannot make the decoder hold or count without limit. The first
// fault ends the decoding for good with a message naming it; so does the end
// of the framing (the empty line after the last chunk), after which further
// bytes are not looked at.

#include <cstddef>
#include <cstdint>

class ChunkedDecoder {
 public:
  // Longest size line (digits and extensions) and longest trailer line,
  // CR LF not counted.
  static constexpr size_t MaxLineLength = 4096;
  // All trailer lines together.
  static constexpr size_t MaxTrailerLength = 16384;
  // Largest chunk: 1 TiB, far above any map and far below an overflow.
  static constexpr uint64_t MaxChunkSize = uint64_t{1} << 40;

  // Decodes the `length` framed bytes at `data` in place: the body bytes among
  // them are moved to the front of `data`, in order, and their count is
  // returned. Stops early at a fault or at the end of the framing.
  size_t decode(char* data, size_t length);

  // True once the framing has ended in order.
  bool isComplete() const { return state_ == State::Done; }

  // The fault met, as an error text, or null while there is none.
  const char* getError() const { return error_; }

 private:
  enum class State {
    SizeStart,
    SizeDigits,
    Extension,
    SizeLf,
    Data,
    DataCr,
    DataLf,
    TrailerStart,
    TrailerLine,
    TrailerLf,
    FinalLf,
    Done,
    Failed
  };

  void fail(const char* error);
  // Counts one more byte of the current line; false (and failed) past a bound.
  bool countLineByte();

  State state_ = State::SizeStart;
  uint64_t size_ = 0;  // of the chunk being read, or what is left of it in Data
  size_t lineLength_ = 0;
  size_t trailerLength_ = 0;
  const char* error_ = nullptr;
};
