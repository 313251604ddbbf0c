#pragma once

// The body of one 200 answer on its way from the connection, pulled piece by
// piece: each receive() takes what one read of the socket brings, takes off
// the transfer framing (see ResponseFraming, ChunkedDecoder), undoes the
// content coding (see ContentDecoder), feeds the check (see BodyCheck) and
// hands the bytes to the sink the caller gives. The caller decides where they
// go (a staged file, a stream writer) and when the next piece is read, so a
// reader that pulls its input (a parser) drives the download itself.
//
// The body ends where the header says: once its Content-Length bytes are
// here, at the last chunk of a chunked answer, or else at an orderly close;
// it is complete when it ended so and the sinks took every byte. A transfer
// that makes no real progress (see TransferProgress) is abandoned.
//
// Made by HttpFetcher::openBody; owns the answer's connection and destroys it
// when it goes. Failures are written into the fetcher's error text.

#include <cstdint>
#include <memory>
#include <vector>

#include "http/BodySink.h"
#include "http/ChunkedDecoder.h"
#include "http/ContentDecoder.h"
#include "http/ResponseFraming.h"
#include "http/TransferProgress.h"
#include "net/ByteStream.h"

class BodyCheck;
class Clock;
class DownloadObserver;
class SocketFactory;
class TcpConnection;

class HttpBody {
 public:
  // Takes over `connection` (made by `factory`, which must outlive the body),
  // whose limits bound the body too; progress is timed by `clock` (not owned).
  // `errorText` is the fetcher's (ErrorText::BufferBytes), written on failure only.
  HttpBody(SocketFactory* factory, TcpConnection* connection, Clock* clock, char* errorText);
  ~HttpBody();
  HttpBody(const HttpBody&) = delete;
  HttpBody& operator=(const HttpBody&) = delete;

  // Bytes moved per receive at most. bench_download: 2048-byte receives
  // spend about three times the CPU of 64 KiB ones on a fast link. (The
  // header is read one byte per receive, so no body byte leaves the socket
  // before the caller's file is open.)
  static constexpr int ChunkSize = 65536;

  // The connection, metered for progress: the header is read through it.
  ByteStream* getStream() { return &metered_; }
  bool isTooSlow() const { return metered_.isTooSlow(); }
  // The limits of the answer's connection.
  const TransferLimits& getLimits() const;

  // Once the header is accepted: the body is framed as `framing` says and
  // coded as `header` (`length` bytes) says; `check` (not owned; null: none)
  // and `observer` (not owned; null: nobody) see it as it comes.
  void start(const ResponseFraming& framing, const char* header, unsigned length, BodyCheck* check,
             DownloadObserver* observer);

  // True when the body's decoded size is known before it comes: a
  // Content-Length of a body sent as it is.
  bool isSizeKnown() const;
  uint64_t getKnownSize() const { return framing_.getContentLength(); }

  // Reads once and hands what it brings, decoded and checked, to `sink`.
  // True while more of the body may come; false once it has ended, whether
  // complete or not (finish() tells). A sink that refuses bytes ends it.
  bool receive(BodySink* sink);

  // After receive() gave false, or to give up on the rest: true when the body
  // is complete and passed the check; otherwise false with the error text
  // set. `written` false (the caller's last stage failed to keep the bytes,
  // its sync included) fails it as a write failure first.
  bool finish(bool written = true);

 private:
  // Passes receives through to the connection while the transfer keeps making
  // progress; once it does not, every later receive gives -1.
  class MeteredStream : public ByteStream {
   public:
    MeteredStream(ByteStream* inner, Clock* clock, const TransferLimits& limits);
    int receive(char* buffer, int size) override;
    int send(const char* data, int length) override { return inner_->send(data, length); }
    bool isTooSlow() const { return tooSlow_; }

   private:
    ByteStream* inner_;
    Clock* clock_;
    TransferProgress progress_;
    bool tooSlow_ = false;
  };
  // The body's bytes as they are handed on, for the check (none: all pass).
  class CheckedSink : public BodySink {
   public:
    bool write(const char* data, size_t length) override;
    BodyCheck* check = nullptr;
    BodySink* next = nullptr;
    bool refused = false;
  };

  void setErrorText(const char* text);
  void setSilenceText(int milliseconds);
  bool finishBody(bool written);
  bool passesCheck();
  void endReport();

  SocketFactory* factory_;
  TcpConnection* connection_;
  char* errorText_;
  MeteredStream metered_;
  ResponseFraming framing_{"", 0};
  std::unique_ptr<ContentDecoder> content_;
  ChunkedDecoder chunks_;
  CheckedSink checked_;
  DownloadObserver* observer_ = nullptr;
  bool reporting_ = false;
  std::vector<char> chunk_;
  uint64_t received_ = 0;
  bool complete_ = false;
  bool ended_ = false;
  bool written_ = true;
};
