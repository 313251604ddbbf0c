#include "http/HttpBody.h"

#include <cstdio>

#include "http/BodyCheck.h"
#include "http/DownloadObserver.h"
#include "net/SocketFactory.h"
#include "net/TcpConnection.h"
#include "platform/Clock.h"

namespace {

constexpr const char* ConnectionLostText = "Connection lost while receiving file";
constexpr const char* BodyTooShortText = "File shorter than announced by server";
constexpr const char* WriteFailedText = "Failed writing destination file";
constexpr const char* TooSlowText = "Transfer too slow";
constexpr const char* ChunkedCutText = "Chunked answer cut short";
constexpr const char* CompressedCutText = "Compressed body cut short";

}  // namespace

HttpBody::MeteredStream::MeteredStream(ByteStream* inner, Clock* clock,
                                       const TransferLimits& limits)
    : inner_(inner), clock_(clock), progress_(clock->getMilliseconds(), limits) {}

int HttpBody::MeteredStream::receive(char* buffer, int size) {
  if (tooSlow_) return -1;
  int count = inner_->receive(buffer, size);
  // Judged when bytes arrive: an end of the stream is no slowness, and a
  // silent server is the receive time-out's. The bytes that show the
  // slowness are still handed on: when they complete the body, it is kept.
  if (count > 0) {
    const int64_t now = clock_->getMilliseconds();
    progress_.record(now, static_cast<uint64_t>(count));
    if (progress_.isTooSlow(now)) tooSlow_ = true;
  }
  return count;
}

bool HttpBody::CheckedSink::write(const char* data, size_t length) {
  if (check != nullptr && !check->add(data, length)) {
    refused = true;
    return false;
  }
  return next->write(data, length);
}

HttpBody::HttpBody(SocketFactory* factory, TcpConnection* connection, Clock* clock, char* errorText)
    : factory_(factory),
      connection_(connection),
      errorText_(errorText),
      metered_(connection, clock, connection->getLimits()) {}

const TransferLimits& HttpBody::getLimits() const { return connection_->getLimits(); }

HttpBody::~HttpBody() {
  endReport();
  factory_->destroyConnection(connection_);
}

void HttpBody::start(const ResponseFraming& framing, const char* header, unsigned length,
                     BodyCheck* check, DownloadObserver* observer) {
  framing_ = framing;
  content_ = std::make_unique<ContentDecoder>(header, length, getLimits().maxDecodedBytes);
  checked_.check = check;
  observer_ = observer;
  chunk_.resize(ChunkSize);
  // A body whose length is known is complete once it is all here: the peer
  // need not close (it may hold the connection open, or reset it because it
  // never read the whole request).
  complete_ = framing_.getKind() == ResponseFraming::Kind::ContentLength &&
              framing_.getContentLength() == 0;
}

bool HttpBody::isSizeKnown() const {
  return framing_.getKind() == ResponseFraming::Kind::ContentLength && content_ != nullptr &&
         content_->getCoding() == ContentDecoder::Coding::Identity;
}

bool HttpBody::receive(BodySink* sink) {
  if (!reporting_) {
    // Told once the body is asked for, so an answer whose file cannot be
    // made tells nothing.
    reporting_ = true;
    if (observer_ != nullptr) {
      observer_->beginBody(framing_.getKind() == ResponseFraming::Kind::ContentLength,
                           framing_.getContentLength());
    }
  }
  if (ended_ || complete_) {
    ended_ = true;
    return false;
  }
  const bool sized = framing_.getKind() == ResponseFraming::Kind::ContentLength;
  const bool chunked = framing_.getKind() == ResponseFraming::Kind::Chunked;
  const uint64_t declared = framing_.getContentLength();
  int wanted = ChunkSize;
  // Never past a declared length: what follows is not the file.
  if (sized && declared - received_ < static_cast<uint64_t>(wanted)) {
    wanted = static_cast<int>(declared - received_);
  }
  if (checked_.check != nullptr) wanted = checked_.check->limitReceive(wanted);
  char* chunk = chunk_.data();
  const int count = metered_.receive(chunk, wanted);
  if (count <= 0) {
    ended_ = true;
    return false;
  }
  size_t bodyBytes = static_cast<size_t>(count);
  if (chunked) {
    bodyBytes = chunks_.decode(chunk, bodyBytes);
    complete_ = chunks_.isComplete();
  }
  // Framing off, then the content coding, then the check, then on to the sink.
  checked_.next = sink;
  if (!content_->decode(chunk, bodyBytes, &checked_)) {
    if (content_->getError() == nullptr && !checked_.refused) written_ = false;
    ended_ = true;
    return false;
  }
  received_ += bodyBytes;
  // A piece of chunk framing alone adds nothing to tell.
  if (bodyBytes > 0 && observer_ != nullptr) observer_->reportBody(received_);
  if (sized && received_ == declared) complete_ = true;
  if (chunks_.getError() != nullptr || complete_) {
    ended_ = true;
    return false;
  }
  return true;
}

bool HttpBody::finish(bool written) {
  endReport();
  if (!finishBody(written)) {
    if (metered_.isTooSlow()) setErrorText(TooSlowText);
    return false;
  }
  return true;
}

bool HttpBody::finishBody(bool written) {
  if (!written_ || !written) {
    setErrorText(WriteFailedText);
    return false;
  }
  if (chunks_.getError() != nullptr) {
    setErrorText(chunks_.getError());
    return false;
  }
  if (content_->getError() != nullptr) {
    setErrorText(content_->getError());
    return false;
  }
  if (checked_.refused) {
    setErrorText(checked_.check->getErrorText());
    return false;
  }
  if (complete_ && !content_->isComplete()) {
    setErrorText(CompressedCutText);
    return false;
  }
  // Only a body that ended as its framing says is compared with the check.
  if (complete_) return passesCheck();
  // Without a known end only an orderly close shows that nothing was cut.
  if (!connection_->wasClosedByPeer()) {
    if (connection_->wasTimedOut()) {
      setSilenceText(getLimits().transferMilliseconds);
    } else {
      setErrorText(ConnectionLostText);
    }
    return false;
  }
  if (framing_.getKind() == ResponseFraming::Kind::Chunked) {
    setErrorText(ChunkedCutText);
    return false;
  }
  if (framing_.getKind() == ResponseFraming::Kind::ContentLength) {
    setErrorText(BodyTooShortText);
    return false;
  }
  if (!content_->isComplete()) {
    setErrorText(CompressedCutText);
    return false;
  }
  return passesCheck();
}

bool HttpBody::passesCheck() {
  if (checked_.check == nullptr || checked_.check->finish()) return true;
  setErrorText(checked_.check->getErrorText());
  return false;
}

void HttpBody::endReport() {
  if (reporting_ && observer_ != nullptr) observer_->endBody();
  observer_ = nullptr;
}

void HttpBody::setSilenceText(int milliseconds) {
  if (milliseconds == 1000) {
    setErrorText("No data received for 1 second");
  } else if (milliseconds % 1000 == 0) {
    std::snprintf(errorText_, 128, "No data received for %d seconds", milliseconds / 1000);
  } else {
    std::snprintf(errorText_, 128, "No data received for %d ms", milliseconds);
  }
}

void HttpBody::setErrorText(const char* text) { std::snprintf(errorText_, 128, "%s", text); }
