#pragma once

// Downloads one URL into one local file with a single HTTP/1.0 GET.
//
// Each download splits the URL, takes a new connection from the factory,
// sends one request, reads the response header one byte at a time and, on
// status 200 only, hands the body to its caller (openBody, see HttpBody) or
// copies it into a staged file (see StagedFile) that then takes the target's
// place. A target that is a file this process may not write is not replaced
// ("Unable to write destination file"). A gzip or deflate body is decoded on
// its way, so the file holds what the server meant to send. On any failure the
// target stays exactly as it was and no temporary file is left.
//
// The error text holds the message of the last failed download; a success
// leaves it unchanged. No keep-alive, no redirects.

#include <cstdio>
#include <memory>
#include <string>

#include "http/BodyCheck.h"
#include "http/CacheValidators.h"
#include "http/DownloadObserver.h"
#include "http/HttpBody.h"
#include "http/ProxySettings.h"
#include "http/ResponseFraming.h"
#include "net/ByteStream.h"
#include "net/SocketFactory.h"
#include "platform/ErrorText.h"

class Clock;
class StagedFile;

class HttpFetcher {
 public:
  // Longest response header read: CDNs and hosting panels send several KiB of
  // policy and cookie lines.
  static constexpr unsigned MaxHeaderSize = 65536;

  // `factory` is not owned and must outlive the fetcher.
  explicit HttpFetcher(SocketFactory* factory);
  HttpFetcher(const HttpFetcher&) = delete;
  HttpFetcher& operator=(const HttpFetcher&) = delete;

  // True when the server answered 200 and the whole body is now the file at
  // `targetPath`; otherwise false with a message in getErrorText().
  bool download(const char* url, const char* targetPath);

  enum class Outcome { Failed, Downloaded, NotModified };

  // Like download(), for a document asked for again and again (the feed): the
  // request offers gzip, and asks only for a change since `known` with
  // If-Modified-Since (its lastModified) and If-None-Match (its entityTag),
  // each when not empty. Downloaded: the file is replaced and `*received`
  // holds the answer's validators. NotModified (a 304 answer to a conditional
  // request): the file and the error text are left as they were, `*received`
  // holds the validators the 304 repeated (often none). Failed: as download()
  // fails. Downloaded leaves the body, as downloadToTemporary() does, in a new
  // temporary file named in `temporaryPath`, for the caller to read and put in
  // place of `targetPath`; NotModified and Failed leave no file.
  Outcome downloadIfChanged(const char* url, const char* targetPath, const CacheValidators& known,
                            CacheValidators* received, std::string& temporaryPath);

  // Like download(), but leaves the complete body in a new temporary file
  // beside `targetPath` (or staged elsewhere, see StagedFile) and names it in
  // `temporaryPath`; the caller puts it in place with FileSystem::replaceFile
  // or removes it. On false no temporary file is left. A `check` (not owned;
  // null: none) is fed the body as it is written, after the transfer and any
  // content coding are undone, and fails the download when the body is not
  // what it expects.
  bool downloadToTemporary(const char* url, const char* targetPath, std::string& temporaryPath,
                           BodyCheck* check = nullptr);

  // Sends the request for `url` and reads the answer's header. On a 200
  // answer whose body it can read, returns the body for the caller to pull
  // into the sinks it chooses (see HttpBody), before any byte of it has left
  // the socket; otherwise null with a message in getErrorText(). `check` as
  // for downloadToTemporary(); a Content-Length larger than it expects fails
  // here. The body writes its failures into this fetcher's error text and
  // must go before the fetcher.
  std::unique_ptr<HttpBody> openBody(const char* url, BodyCheck* check = nullptr);

  // The last failure's message; valid as long as the fetcher.
  const char* getErrorText() const { return errorText_; }

  // The Location the server gave when the last download failed on a 3xx
  // answer (at most MaxLocationLength bytes of it, as sent); empty after any
  // other outcome. Redirects are still not followed: this is for telling the
  // operator where the server points.
  const std::string& getRedirectLocation() const { return redirectLocation_; }
  static constexpr size_t MaxLocationLength = 1024;

  // Sends every request from now on through `proxy` where it applies (see
  // ProxySettings): to the proxy, with the absolute URI and the proxy's
  // credentials. A failure to reach the proxy names it ("Proxy HOST:PORT:
  // ..."). By default there is none.
  void setProxy(const ProxySettings& proxy) { proxy_ = proxy; }

  // Tells `observer` (null: nobody) how the body of each download comes on.
  // Not owned; it must outlive its use.
  void setObserver(DownloadObserver* observer) { observer_ = observer; }

  // Times every transfer from now on by `clock` (by default the system's).
  // Not owned; it must outlive its use.
  void setClock(Clock* clock) { clock_ = clock; }

  // Waits and judges progress by `limits` from the next download on: passed
  // on to the factory, which hands them to each connection.
  void setLimits(const TransferLimits& limits) { factory_->setLimits(limits); }

  // Splits `url` into scheme (text before "://"), host (up to the first '/'
  // or '\'), port and path (from that separator on), each cut to its buffer
  // size - 1 and terminated. A trailing ":<1..65535>" on the host is taken off
  // as the port; otherwise the port is 0 and any colon stays in the host.
  // Returns false only for a URL that begins with "://" (all results empty
  // and 0 then). Sizes must be at least 1.
  static bool splitUrl(const char* url, char* scheme, unsigned schemeSize, char* host,
                       unsigned hostSize, unsigned short* port, char* path, unsigned pathSize);

  // The message a download of `url` fails with before it connects (a URL it
  // cannot split, a scheme other than http, no host, a path too long once
  // escaped), or null when the URL is one it requests.
  static const char* checkUrl(const char* url);

  // Reads a response header from `connection` one byte per receive into
  // `buffer` (not terminated), up to the LF completing the second CR LF pair
  // with only CR and LF bytes since the last other byte. Returns the header's
  // length, or 0 when the stream ends first or `size` bytes pass without an
  // end.
  static unsigned readResponseHeader(ByteStream* connection, char* buffer, unsigned size);

 private:
  void setErrorText(const char* text);
  // Connects to `host` (or the proxy) and sends the GET of `encodedPath`;
  // false with the error text set on failure.
  bool sendRequest(TcpConnection* connection, const char* host, unsigned short port,
                   const char* encodedPath, bool viaProxy);
  // Reads the answer's header from `body`'s connection and, on a 200 whose
  // body can be read, starts the body; false with the error text set.
  bool readAnswer(HttpBody& body, BodyCheck* check, bool viaProxy);
  // Opens `staged` for `targetPath` once the answer is 200 and receives the
  // whole body into it; false with the error text set on any failure.
  bool downloadInto(const char* url, const char* targetPath, StagedFile& staged, BodyCheck* check);

  char errorText_[ErrorText::BufferBytes];
  std::string redirectLocation_;
  ProxySettings proxy_;
  // Set for the span of one downloadIfChanged call only.
  const CacheValidators* conditions_ = nullptr;
  CacheValidators* received_ = nullptr;
  bool notModified_ = false;
  SocketFactory* factory_;
  DownloadObserver* observer_ = nullptr;
  Clock* clock_;
};
