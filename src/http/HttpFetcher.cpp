#include "http/HttpFetcher.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "http/BodySink.h"
#include "http/ChunkedDecoder.h"
#include "http/ContentDecoder.h"
#include "http/HeaderFields.h"
#include "http/HttpStatus.h"
#include "http/ResponseFraming.h"
#include "http/TransferProgress.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

// Implementation notes. The header is read byte by byte so that the body stays
// in the socket until the temporary file is open. The path is escaped so that
// text from a feed can never add a line to the request and the request line
// stays ASCII: spaces, control bytes and bytes above 127 become %XX, everything
// else (a '%' included, so an escaped link goes out as written) is sent as it
// is.

namespace {

constexpr const char* UserAgent = "KORVEL_SERVER_10";
constexpr const char* PathTooLongText = "URL path too long";
constexpr const char* ConnectionLostText = "Connection lost while receiving file";
constexpr const char* BodyTooShortText = "File shorter than announced by server";
constexpr const char* WriteFailedText = "Failed writing destination file";
constexpr const char* OpenFailedText = "Unable to write destination file";
constexpr const char* TooSlowText = "Transfer too slow";
constexpr const char* ChunkedCutText = "Chunked answer cut short";
constexpr const char* CompressedCutText = "Compressed body cut short";

void copyCut(char* destination, unsigned size, const char* source, size_t length) {
  if (length > size - 1) length = size - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of the host text once a trailing ":<1..65535>" is taken off, the
// port going to *port; `length` and 0 when there is none.
size_t takePort(const char* host, size_t length, unsigned short* port) {
  size_t colon = length;
  while (colon > 0 && host[colon - 1] >= '0' && host[colon - 1] <= '9') --colon;
  if (colon == length || colon == 0 || host[colon - 1] != ':') return length;
  unsigned long value = 0;
  for (size_t i = colon; i < length; ++i) {
    value = value * 10 + static_cast<unsigned long>(host[i] - '0');
    if (value > 65535) return length;
  }
  if (value == 0) return length;
  *port = static_cast<unsigned short>(value);
  return colon - 1;
}

bool needsEscape(unsigned char c) { return c == ' ' || (c >= 0x01 && c <= 0x1F) || c >= 0x7F; }

// Writes the escaped `path` into `encoded` (size bytes with its terminator);
// an empty path becomes "/". Returns false when it does not fit.
bool encodePath(const char* path, char* encoded, unsigned size) {
  static const char hexDigits[] = "0123456789ABCDEF";
  if (*path == '\0') path = "/";
  unsigned used = 0;
  for (const char* p = path; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    unsigned needed = needsEscape(c) ? 3 : 1;
    if (used + needed > size - 1) return false;
    if (needed == 3) {
      encoded[used++] = '%';
      encoded[used++] = hexDigits[c >> 4];
      encoded[used++] = hexDigits[c & 0x0F];
    } else {
      encoded[used++] = static_cast<char>(c);
    }
  }
  encoded[used] = '\0';
  return true;
}

// The last stage of a body: the temporary file.
// The map's bytes as they are written, for the check of its item (none: all
// pass); a body it refuses is abandoned.
class CheckedSink : public BodySink {
 public:
  CheckedSink(BodyCheck* check, BodySink* next) : check_(check), next_(next) {}
  bool write(const char* data, size_t length) override {
    if (check_ != nullptr && !check_->add(data, length)) {
      refused_ = true;
      return false;
    }
    return next_->write(data, length);
  }
  bool isRefused() const { return refused_; }

 private:
  BodyCheck* check_;
  BodySink* next_;
  bool refused_ = false;
};

class FileSink : public BodySink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}
  bool write(const char* data, size_t length) override {
    return std::fwrite(data, 1, length, file_) == length;
  }

 private:
  FILE* file_;
};

// Destroys the download's connection on every way out of download().
struct ConnectionGuard {
  SocketFactory* factory;
  TcpConnection* connection;
  ~ConnectionGuard() { factory->destroyConnection(connection); }
};

// Passes receives through to the connection while the transfer keeps making
// progress; once it does not, every later receive gives -1 and isTooSlow() is
// true.
class MeteredStream : public ByteStream {
 public:
  MeteredStream(ByteStream* inner, Clock* clock, const TransferLimits& limits)
      : inner_(inner), clock_(clock), progress_(clock->getMilliseconds(), limits) {}

  int receive(char* buffer, int size) override {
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
  int send(const char* data, int length) override { return inner_->send(data, length); }
  bool isTooSlow() const { return tooSlow_; }

 private:
  ByteStream* inner_;
  Clock* clock_;
  TransferProgress progress_;
  bool tooSlow_ = false;
};

// Tells the observer, if any, about one body: its start now, its end when
// the copy is left on any path.
class BodyReport {
 public:
  BodyReport(DownloadObserver* observer, bool lengthKnown, uint64_t length) : observer_(observer) {
    if (observer_ != nullptr) observer_->beginBody(lengthKnown, length);
  }
  ~BodyReport() {
    if (observer_ != nullptr) observer_->endBody();
  }
  BodyReport(const BodyReport&) = delete;
  BodyReport& operator=(const BodyReport&) = delete;

  void report(uint64_t received) {
    if (observer_ != nullptr) observer_->reportBody(received);
  }

 private:
  DownloadObserver* observer_;
};

// A temporary file for `targetPath` when its folder takes none (a writable
// file in a read-only folder): in the working folder, else in the system's
// temporary folder. replaceFile then writes it into the file in place. The
// leftovers of killed runs there go first, as beside a map.
FILE* openStagedFile(const char* targetPath, std::string& temporary) {
  const char* name = targetPath;
  for (const char* p = targetPath; *p != '\0'; ++p) {
    if (isSeparator(*p)) name = p + 1;
  }
  for (const std::string& folder : {std::string("."), FileSystem::getTemporaryFolder()}) {
    if (folder.empty()) continue;
    const std::string staged = folder + "/" + name;
    TempFiles::removeAbandonedTempFilesOf(staged.c_str());
    FILE* file = TempFiles::openTempFileBeside(staged.c_str(), temporary);
    if (file != nullptr) return file;
  }
  return nullptr;
}

// A validator is sent back as it came, so only one of visible ASCII and
// blanks, of a sane length, is kept.
constexpr size_t MaxValidatorLength = 256;

std::string keptValidator(const std::string& value) {
  if (value.size() > MaxValidatorLength) return std::string();
  for (char c : value) {
    if (c != ' ' && c != '\t' && (c < 0x21 || c > 0x7E)) return std::string();
  }
  return value;
}

CacheValidators readValidators(const char* header, unsigned length) {
  CacheValidators validators;
  validators.lastModified = keptValidator(HeaderFields::getFirst(header, length, "last-modified"));
  validators.entityTag = keptValidator(HeaderFields::getFirst(header, length, "etag"));
  return validators;
}

// The lines of a feed request besides the usual ones.
std::string conditionalLines(const CacheValidators& known) {
  std::string lines = "Accept-Encoding: gzip\r\n";
  if (!known.lastModified.empty()) lines += "If-Modified-Since: " + known.lastModified + "\r\n";
  if (!known.entityTag.empty()) lines += "If-None-Match: " + known.entityTag + "\r\n";
  return lines;
}

bool isHttpScheme(const char* scheme) {
  if (*scheme == '\0') return true;
  return AsciiCase::equal(scheme, "http");
}

}  // namespace

HttpFetcher::HttpFetcher(SocketFactory* factory)
    : factory_(factory), clock_(Clock::getSystemClock()) {
  errorText_[0] = '\0';
}

bool HttpFetcher::splitUrl(const char* url, char* scheme, unsigned schemeSize, char* host,
                           unsigned hostSize, unsigned short* port, char* path, unsigned pathSize) {
  scheme[0] = '\0';
  host[0] = '\0';
  path[0] = '\0';
  *port = 0;

  const char* rest = url;
  const char* marker = std::strstr(url, "://");
  if (marker == url) return false;
  if (marker != nullptr) {
    copyCut(scheme, schemeSize, url, static_cast<size_t>(marker - url));
    rest = marker + 3;
  }

  size_t hostLength = 0;
  while (rest[hostLength] != '\0' && !isSeparator(rest[hostLength])) ++hostLength;
  copyCut(host, hostSize, rest, takePort(rest, hostLength, port));
  if (rest[hostLength] != '\0') {
    const char* pathStart = rest + hostLength;
    copyCut(path, pathSize, pathStart, std::strlen(pathStart));
  }
  return true;
}

unsigned HttpFetcher::readResponseHeader(ByteStream* connection, char* buffer, unsigned size) {
  unsigned count = 0;
  int pairs = 0;
  bool pendingCr = false;
  while (count < size) {
    char byte;
    if (connection->receive(&byte, 1) != 1) return 0;
    buffer[count] = byte;
    if (byte == '\n') {
      if (pendingCr) ++pairs;
      pendingCr = false;
      if (pairs == 2) return count + 1;
    } else if (byte == '\r') {
      pendingCr = true;
    } else {
      pairs = 0;
      pendingCr = false;
    }
    ++count;
  }
  return 0;
}

HttpFetcher::Outcome HttpFetcher::downloadIfChanged(const char* url, const char* targetPath,
                                                    const CacheValidators& known,
                                                    CacheValidators* received,
                                                    std::string& temporaryPath) {
  conditions_ = &known;
  received_ = received;
  notModified_ = false;
  *received = CacheValidators();
  const bool downloaded = downloadToTemporary(url, targetPath, temporaryPath);
  conditions_ = nullptr;
  received_ = nullptr;
  if (downloaded) return Outcome::Downloaded;
  return notModified_ ? Outcome::NotModified : Outcome::Failed;
}

bool HttpFetcher::download(const char* url, const char* targetPath) {
  std::string temporaryPath;
  if (!downloadToTemporary(url, targetPath, temporaryPath)) return false;
  if (!FileSystem::replaceFile(temporaryPath.c_str(), targetPath)) {
    FileSystem::removeFile(temporaryPath.c_str());
    setErrorText(WriteFailedText);
    return false;
  }
  return true;
}

const char* HttpFetcher::checkUrl(const char* url) {
  char scheme[64];
  char host[256];
  char path[1024];
  unsigned short port = 0;
  if (!splitUrl(url, scheme, sizeof scheme, host, sizeof host, &port, path, sizeof path)) {
    return "Invalid URL";
  }
  if (!isHttpScheme(scheme)) return "Unsupported protocol";
  if (host[0] == '\0') return "No hostname within the URL";
  // Refused before any connection is made: a cut path would fetch another file.
  char encodedPath[1024];
  if (!encodePath(path, encodedPath, sizeof encodedPath)) return PathTooLongText;
  return nullptr;
}

bool HttpFetcher::downloadToTemporary(const char* url, const char* targetPath,
                                      std::string& temporaryPath, BodyCheck* check) {
  redirectLocation_.clear();
  if (const char* problem = checkUrl(url)) {
    setErrorText(problem);
    return false;
  }
  char scheme[64];
  char host[256];
  char path[1024];
  unsigned short port = 0;
  splitUrl(url, scheme, sizeof scheme, host, sizeof host, &port, path, sizeof path);
  if (port == 0) port = 80;
  char encodedPath[1024] = {};
  encodePath(path, encodedPath, sizeof encodedPath);

  TcpConnection* connection = factory_->createConnection();
  if (connection == nullptr) {
    setErrorText(factory_->getErrorText());
    return false;
  }
  ConnectionGuard guard{factory_, connection};

  // A bracketed IPv6 literal keeps its brackets in the Host line only.
  std::string connectHost = host;
  if (connectHost.size() > 2 && connectHost.front() == '[' && connectHost.back() == ']') {
    connectHost = connectHost.substr(1, connectHost.size() - 2);
  }
  const bool viaProxy = proxy_.isUsedFor(host, port);
  if (viaProxy && !proxy_.isUsable()) {
    setErrorText("Proxy address in http_proxy not usable");
    return false;
  }
  const bool connected = viaProxy ? connection->connect(proxy_.getHost().c_str(), proxy_.getPort())
                                  : connection->connect(connectHost.c_str(), port);
  if (!connected) {
    if (viaProxy) {
      std::snprintf(errorText_, sizeof errorText_, "Proxy %s: %s", proxy_.getName().c_str(),
                    connection->getErrorText());
    } else {
      setErrorText(connection->getErrorText());
    }
    return false;
  }
  std::string authority = host;
  if (port != 80) authority += ":" + std::to_string(port);
  // A proxy is given the absolute URI, and the proxy's own credentials.
  const std::string target = viaProxy ? "http://" + authority + encodedPath : encodedPath;
  std::string request = "GET " + target + " HTTP/1.0\r\nHost: " + authority;
  request += std::string("\r\nUser-Agent: ") + UserAgent + "\r\n";
  if (viaProxy && !proxy_.getAuthorization().empty()) {
    request += "Proxy-Authorization: " + proxy_.getAuthorization() + "\r\n";
  }
  if (conditions_ != nullptr) request += conditionalLines(*conditions_);
  request += "\r\n";
  const int requestLength = static_cast<int>(request.size());
  if (connection->send(request.data(), requestLength) < requestLength) {
    setErrorText("Error writing to socket");
    return false;
  }
  // The header counts towards progress too: a trickled header is bounded.
  MeteredStream metered(connection, clock_, connection->getLimits());
  std::vector<char> headerBuffer(MaxHeaderSize);
  char* header = headerBuffer.data();
  unsigned headerLength = readResponseHeader(&metered, header, MaxHeaderSize);
  if (headerLength == 0) {
    setErrorText(metered.isTooSlow() ? TooSlowText : "Failed reading out response");
    return false;
  }
  HttpStatus status;
  if (!status.parse(header, headerLength)) {
    setErrorText("Parsing response failed");
    return false;
  }
  if (conditions_ != nullptr && status.getCode() == 304) {
    notModified_ = true;
    if (received_ != nullptr) *received_ = readValidators(header, headerLength);
    return false;
  }
  if (status.getCode() != 200) {
    // "<code> - <reason>", the reason cut to what fits; the proxy's own
    // refusal names it.
    int used = 0;
    if (viaProxy && status.getCode() == 407) {
      used = std::snprintf(errorText_, sizeof errorText_, "Proxy %s: ", proxy_.getName().c_str());
      if (used < 0 || used >= static_cast<int>(sizeof errorText_)) used = 0;
    }
    used += std::snprintf(errorText_ + used, sizeof errorText_ - static_cast<size_t>(used), "%u - ",
                          static_cast<unsigned>(status.getCode()));
    copyCut(errorText_ + used,
            static_cast<unsigned>(sizeof errorText_) - static_cast<unsigned>(used),
            status.getReason(), std::strlen(status.getReason()));
    if (status.getCode() >= 300 && status.getCode() <= 399) {
      redirectLocation_ = HeaderFields::getFirst(header, headerLength, "location");
      if (redirectLocation_.size() > MaxLocationLength) redirectLocation_.resize(MaxLocationLength);
    }
    return false;
  }

  ResponseFraming framing(header, headerLength);
  if (framing.getKind() == ResponseFraming::Kind::Unsupported) {
    std::snprintf(errorText_, sizeof errorText_, "Unsupported transfer coding: %s",
                  framing.getUnsupportedCoding().c_str());
    return false;
  }
  if (framing.getKind() == ResponseFraming::Kind::MalformedLength) {
    setErrorText("Malformed Content-Length");
    return false;
  }
  if (received_ != nullptr) *received_ = readValidators(header, headerLength);
  ContentDecoder content(header, headerLength, connection->getLimits().maxDecodedBytes);
  if (content.getCoding() == ContentDecoder::Coding::Unsupported) {
    std::snprintf(errorText_, sizeof errorText_, "Unsupported content coding: %s",
                  content.getUnsupportedCoding().c_str());
    return false;
  }
  // A body announced longer than the expected size cannot match: not read.
  // Under a content coding Content-Length counts the coded bytes, not the
  // map's, and says nothing of its size.
  if (check != nullptr && framing.getKind() == ResponseFraming::Kind::ContentLength &&
      content.getCoding() == ContentDecoder::Coding::Identity &&
      !check->acceptsAnnouncedLength(framing.getContentLength())) {
    setErrorText(check->getErrorText());
    return false;
  }

  // A file this process may not write (one the operator made read-only, to
  // pin a version) is not replaced behind its back; root may write any file.
  const FileSystem::WriteAccess access = FileSystem::getWriteAccess(targetPath);
  if (access == FileSystem::UnwritableFile) {
    setErrorText(OpenFailedText);
    return false;
  }
  std::string temporary;
  FILE* file = TempFiles::openTempFileBeside(targetPath, temporary);
  if (file == nullptr && access == FileSystem::WritableFile) {
    file = openStagedFile(targetPath, temporary);
  }
  if (file == nullptr) {
    setErrorText(OpenFailedText);
    return false;
  }
  if (!receiveBody(&metered, connection, framing, &content, file, check)) {
    if (metered.isTooSlow()) setErrorText(TooSlowText);
    FileSystem::removeFile(temporary.c_str());
    return false;
  }
  temporaryPath = temporary;
  return true;
}

bool HttpFetcher::receiveBody(ByteStream* stream, TcpConnection* connection,
                              const ResponseFraming& framing, ContentDecoder* content, FILE* file,
                              BodyCheck* check) {
  const bool sized = framing.getKind() == ResponseFraming::Kind::ContentLength;
  const bool chunked = framing.getKind() == ResponseFraming::Kind::Chunked;
  const uint64_t declared = framing.getContentLength();
  BodyReport report(observer_, sized, declared);
  ChunkedDecoder decoder;
  FileSink fileSink(file);
  CheckedSink checkedSink(check, &fileSink);
  char chunk[BodyChunkSize];
  uint64_t received = 0;
  bool written = true;
  // A body whose length is known is complete once it is all here: the peer
  // need not close (it may hold the connection open, or reset it because it
  // never read the whole request).
  bool complete = sized && declared == 0;
  while (!complete) {
    int wanted = static_cast<int>(sizeof chunk);
    // Never past a declared length: what follows is not the file.
    if (sized && declared - received < static_cast<uint64_t>(wanted)) {
      wanted = static_cast<int>(declared - received);
    }
    if (check != nullptr) wanted = check->limitReceive(wanted);
    int count = stream->receive(chunk, wanted);
    if (count <= 0) break;
    size_t bodyBytes = static_cast<size_t>(count);
    if (chunked) {
      bodyBytes = decoder.decode(chunk, bodyBytes);
      complete = decoder.isComplete();
    }
    // Framing off, then the content coding, then the check, then on to the file.
    if (!content->decode(chunk, bodyBytes, &checkedSink)) {
      if (content->getError() == nullptr && !checkedSink.isRefused()) written = false;
      break;
    }
    received += bodyBytes;
    // A piece of chunk framing alone adds nothing to tell.
    if (bodyBytes > 0) report.report(received);
    if (sized && received == declared) complete = true;
    if (decoder.getError() != nullptr) break;
  }
  // On disk before the rename puts it in place of the old file.
  if (written && !FileSystem::syncFile(file)) written = false;
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    setErrorText(WriteFailedText);
    return false;
  }
  if (decoder.getError() != nullptr) {
    setErrorText(decoder.getError());
    return false;
  }
  if (content->getError() != nullptr) {
    setErrorText(content->getError());
    return false;
  }
  if (checkedSink.isRefused()) {
    setErrorText(check->getErrorText());
    return false;
  }
  // Only a body that ended as its framing says is compared with the check.
  auto passesCheck = [this, check]() {
    if (check == nullptr || check->finish()) return true;
    setErrorText(check->getErrorText());
    return false;
  };
  if (complete && !content->isComplete()) {
    setErrorText(CompressedCutText);
    return false;
  }
  if (complete) return passesCheck();
  // Without a known end only an orderly close shows that nothing was cut.
  if (!connection->wasClosedByPeer()) {
    if (connection->wasTimedOut()) {
      setSilenceText(connection->getLimits().transferMilliseconds);
    } else {
      setErrorText(ConnectionLostText);
    }
    return false;
  }
  if (chunked) {
    setErrorText(ChunkedCutText);
    return false;
  }
  if (sized) {
    setErrorText(BodyTooShortText);
    return false;
  }
  if (!content->isComplete()) {
    setErrorText(CompressedCutText);
    return false;
  }
  return passesCheck();
}

void HttpFetcher::setSilenceText(int milliseconds) {
  if (milliseconds == 1000) {
    setErrorText("No data received for 1 second");
  } else if (milliseconds % 1000 == 0) {
    std::snprintf(errorText_, sizeof errorText_, "No data received for %d seconds",
                  milliseconds / 1000);
  } else {
    std::snprintf(errorText_, sizeof errorText_, "No data received for %d ms", milliseconds);
  }
}

void HttpFetcher::setErrorText(const char* text) {
  std::snprintf(errorText_, sizeof errorText_, "%s", text);
}
