/*
 * Fetches one http URL per call over a fresh connection. The three download methods meet in
 * downloadInto, which gets the answer from openBody and pulls its body into a staged file; they
 * differ in what becomes of that file. openBody checks and splits the URL, sends the request and
 * judges the header before it gives the body out. Failures travel as false or null with the
 * message in errorText_, a buffer the HttpBody writes into as well. downloadIfChanged hands its
 * conditions and results down through members, so one fetcher must run one download at a time.
 */
#include "http/HttpFetcher.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "http/BodySink.h"
#include "http/ContentDecoder.h"
#include "http/HeaderFields.h"
#include "http/HttpBody.h"
#include "http/HttpStatus.h"
#include "http/ResponseFraming.h"
#include "http/StagedFile.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"

// Implementation notes. The header is read byte by byte so that the body stays
// in the socket until the staged file is open. The path is escaped so that
// text from a feed can never add a line to the request and the request line
// stays ASCII: spaces, control bytes and bytes above 127 become %XX, everything
// else (a '%' included, so an escaped link goes out as written) is sent as it
// is.

namespace {

constexpr const char* UserAgent = "KORVEL_SERVER_10";
constexpr const char* PathTooLongText = "URL path too long";
// HttpBody.cpp holds its own copies of this text and of the slow transfer one; change them
// together, or the message will depend on the stage that failed.
constexpr const char* WriteFailedText = "Failed writing destination file";
constexpr const char* OpenFailedText = "Unable to write destination file";
constexpr const char* TooSlowText = "Transfer too slow";

// Precondition: `size` is at least 1, since with 0 the unsigned size - 1 wraps round and the cut
// limits nothing.
void copyCut(char* destination, unsigned size, const char* source, size_t length) {
  if (length > size - 1) length = size - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of the host text once a trailing ":<1..65535>" is taken off, the
// port going to *port; `length` and 0 when there is none.
size_t takePort(const char* host, size_t length, unsigned short* port) {
  // In "a.org:8080" the walk back over the digits stops at index 6, the colon is at 5, and 5 is
  // returned with 8080 in *port. "a.org:" has no digits and stays whole, colon included.
  size_t colon = length;
  while (colon > 0 && host[colon - 1] >= '0' && host[colon - 1] <= '9') --colon;
  if (colon == length || colon == 0 || host[colon - 1] != ':') return length;
  unsigned long value = 0;
  for (size_t i = colon; i < length; ++i) {
    value = value * 10 + static_cast<unsigned long>(host[i] - '0');
    // Tested after every digit, so a long run of digits cannot overflow `value`. "a.org:70000" is
    // returned whole with *port untouched.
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
    // Plain char may be signed; without the cast a byte such as 0xE9 could give a negative index
    // into hexDigits.
    unsigned char c = static_cast<unsigned char>(*p);
    unsigned needed = needsEscape(c) ? 3 : 1;
    // One byte is kept for the terminator, so 1024 bytes hold 1023 characters of output. The whole
    // escape is counted before any of it is written, so "%20" is never cut in the middle.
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

// A validator is sent back as it came, so only one of visible ASCII and
// blanks, of a sane length, is kept.
constexpr size_t MaxValidatorLength = 256;

// An unfit validator is dropped whole, not shortened, because a changed one would no longer name
// the document the server sent. The range test holds whether char is signed or not: a byte above
// 127 is either negative, thus below 0x21, or above 0x7E.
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
  // Each line brings its own CR LF, because sendRequest appends the result right before the empty
  // line that ends the request.
  std::string lines = "Accept-Encoding: gzip\r\n";
  if (!known.lastModified.empty()) lines += "If-Modified-Since: " + known.lastModified + "\r\n";
  if (!known.entityTag.empty()) lines += "If-None-Match: " + known.entityTag + "\r\n";
  return lines;
}

bool isHttpScheme(const char* scheme) {
  // A URL without "://" comes out of splitUrl with an empty scheme and is taken as http.
  if (*scheme == '\0') return true;
  return AsciiCase::equal(scheme, "http");
}

}  // namespace

HttpFetcher::HttpFetcher(SocketFactory* factory)
    : factory_(factory), clock_(Clock::getSystemClock()) {
  // Makes getErrorText() an empty string until something fails.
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

// `pairs` counts CR LF pairs and falls back to 0 at any other byte, so in "A: b\r\n\r\n" the first
// pair ends the line and the second the header. The LF at index 7 returns 8, since `count` has not
// yet moved past it.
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
  // The buffer is full without an end of header; callers see the same 0 as for a broken stream.
  return 0;
}

HttpFetcher::Outcome HttpFetcher::downloadIfChanged(const char* url, const char* targetPath,
                                                    const CacheValidators& known,
                                                    CacheValidators* received,
                                                    std::string& temporaryPath) {
  // `known` is held by pointer and read only when the request is built, after `*received` has been
  // cleared. The two must therefore be different objects, or the conditions would be lost.
  conditions_ = &known;
  received_ = received;
  // Reset for each call, because a 304 also comes back as false and this flag alone tells it from
  // a failure.
  notModified_ = false;
  *received = CacheValidators();
  const bool downloaded = downloadToTemporary(url, targetPath, temporaryPath);
  // Dropped before returning, so that a later download() on this fetcher sends no conditions and
  // keeps no pointer to the caller's objects.
  conditions_ = nullptr;
  received_ = nullptr;
  if (downloaded) return Outcome::Downloaded;
  return notModified_ ? Outcome::NotModified : Outcome::Failed;
}

bool HttpFetcher::download(const char* url, const char* targetPath) {
  StagedFile staged;
  if (!downloadInto(url, targetPath, staged, nullptr)) return false;
  // Only here does the target change; everything before worked on the staged file.
  if (!staged.commit()) {
    setErrorText(WriteFailedText);
    return false;
  }
  return true;
}

bool HttpFetcher::downloadToTemporary(const char* url, const char* targetPath,
                                      std::string& temporaryPath, BodyCheck* check) {
  StagedFile staged;
  if (!downloadInto(url, targetPath, staged, check)) return false;
  // Set on success only, so after false the caller's string is what it was before.
  temporaryPath = staged.release();
  return true;
}

bool HttpFetcher::downloadInto(const char* url, const char* targetPath, StagedFile& staged,
                               BodyCheck* check) {
  // The answer is accepted before the staged file is opened, so a refused one creates no file.
  // Returning destroys the body, and with it the connection.
  std::unique_ptr<HttpBody> body = openBody(url, check);
  if (body == nullptr) return false;
  if (!staged.open(targetPath)) {
    setErrorText(OpenFailedText);
    return false;
  }
  while (body->receive(&staged)) {
  }
  // The staged file is finished however the body ended, and its result goes into body->finish(),
  // which reports a failed write ahead of any fault of the transfer.
  const bool synced = staged.finish();
  return body->finish(synced);
}

// Static and free of side effects, so a URL can be judged without a fetcher. Its buffers have the
// same sizes as those in openBody, which relies on that when it splits the URL again.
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

std::unique_ptr<HttpBody> HttpFetcher::openBody(const char* url, BodyCheck* check) {
  // Cleared before the first possible failure, so a location from an earlier download never
  // outlives the start of the next.
  redirectLocation_.clear();
  if (const char* problem = checkUrl(url)) {
    setErrorText(problem);
    return nullptr;
  }
  char scheme[64];
  char host[256];
  char path[1024];
  unsigned short port = 0;
  // The results of this split and of the escaping below need no test: checkUrl has just passed the
  // same URL through the same steps.
  splitUrl(url, scheme, sizeof scheme, host, sizeof host, &port, path, sizeof path);
  if (port == 0) port = 80;
  char encodedPath[1024] = {};
  encodePath(path, encodedPath, sizeof encodedPath);

  TcpConnection* connection = factory_->createConnection();
  if (connection == nullptr) {
    setErrorText(factory_->getErrorText());
    return nullptr;
  }
  const bool viaProxy = proxy_.isUsedFor(host, port);
  if (!sendRequest(connection, host, port, encodedPath, viaProxy)) {
    // Until an HttpBody exists the connection must be destroyed by hand.
    factory_->destroyConnection(connection);
    return nullptr;
  }
  // The header counts towards progress too: a trickled header is bounded.
  auto body = std::make_unique<HttpBody>(factory_, connection, clock_, errorText_);
  // From here on the body owns the connection, so giving it up on failure is enough; destroying
  // the connection here too would do it twice.
  if (!readAnswer(*body, check, viaProxy)) return nullptr;
  return body;
}

bool HttpFetcher::sendRequest(TcpConnection* connection, const char* host, unsigned short port,
                              const char* encodedPath, bool viaProxy) {
  // A bracketed IPv6 literal keeps its brackets in the Host line only.
  std::string connectHost = host;
  // "[::1]" connects to "::1", while "[]" is too short and stays as it is.
  if (connectHost.size() > 2 && connectHost.front() == '[' && connectHost.back() == ']') {
    connectHost = connectHost.substr(1, connectHost.size() - 2);
  }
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
  // "a.org" on port 8080 becomes "a.org:8080", on port 80 just "a.org". The proxy target is built
  // from the same text, so it always agrees with the Host line.
  if (port != 80) authority += ":" + std::to_string(port);
  // A proxy is given the absolute URI, and the proxy's own credentials.
  const std::string target = viaProxy ? "http://" + authority + encodedPath : encodedPath;
  std::string request = "GET " + target + " HTTP/1.0\r\nHost: " + authority;
  request += std::string("\r\nUser-Agent: ") + UserAgent + "\r\n";
  if (viaProxy && !proxy_.getAuthorization().empty()) {
    request += "Proxy-Authorization: " + proxy_.getAuthorization() + "\r\n";
  }
  if (conditions_ != nullptr) request += conditionalLines(*conditions_);
  // The empty line ends the header, so any further field must be added above it.
  request += "\r\n";
  const int requestLength = static_cast<int>(request.size());
  // A partial send counts as a failure, as does a negative result; nothing is sent again.
  if (connection->send(request.data(), requestLength) < requestLength) {
    setErrorText("Error writing to socket");
    return false;
  }
  return true;
}

bool HttpFetcher::readAnswer(HttpBody& body, BodyCheck* check, bool viaProxy) {
  std::vector<char> headerBuffer(MaxHeaderSize);
  char* header = headerBuffer.data();
  // Read through the body's metered stream, which is what lets isTooSlow() tell a trickling header
  // from a broken one below.
  unsigned headerLength = readResponseHeader(body.getStream(), header, MaxHeaderSize);
  if (headerLength == 0) {
    setErrorText(body.isTooSlow() ? TooSlowText : "Failed reading out response");
    return false;
  }
  HttpStatus status;
  if (!status.parse(header, headerLength)) {
    setErrorText("Parsing response failed");
    return false;
  }
  // Must come before the test for 200, or an unchanged document would be reported as an error. A
  // 304 nobody asked for falls through and fails like any other status.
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
      // snprintf returns the length it wanted, which may exceed the buffer; the message then
      // starts again at 0 without the proxy's name.
      if (used < 0 || used >= static_cast<int>(sizeof errorText_)) used = 0;
    }
    used += std::snprintf(errorText_ + used, sizeof errorText_ - static_cast<size_t>(used), "%u - ",
                          static_cast<unsigned>(status.getCode()));
    // For a 404 `used` is 6 after "404 - ", and the reason follows from there: "404 - Not Found".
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
  // Filled before the body arrives, so `*received` may hold validators even when the outcome is
  // Failed; they belong to a stored file only after Downloaded or NotModified.
  if (received_ != nullptr) *received_ = readValidators(header, headerLength);
  // Serves only to learn the coding; start() makes the decoder that handles the body from the same
  // header.
  ContentDecoder content(header, headerLength, body.getLimits().maxDecodedBytes);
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

  // Comes last because the body has no content decoder until start(); nothing may be received from
  // it before.
  body.start(framing, header, headerLength, check, observer_);
  return true;
}

void HttpFetcher::setErrorText(const char* text) {
  // The "%s" keeps a percent sign in the text from being read as a format, and a longer text is
  // cut to the buffer.
  std::snprintf(errorText_, sizeof errorText_, "%s", text);
}
