#pragma once

// The status line of one HTTP response: version, code and reason phrase.
//
// Only "HTTP/1.0" and "HTTP/1.1" (any letter case) are accepted; the header
// lines after the status line are not looked at.

class HttpStatus {
 public:
  // Code 0, reason empty, version 0.
  HttpStatus();

  // Fills the record from the first line of the `length` bytes at `header`,
  // which need not be terminated. Returns false for a header of CR and LF bytes
  // only, a line that does not begin with the version, a missing or empty
  // version, code or reason, an unknown version, or a code reading as 0.
  bool parse(const char* header, unsigned length);

  int getCode() const { return code_; }
  const char* getReason() const { return reason_; }
  // 0 when not accepted, 1 for HTTP/1.0, 2 for HTTP/1.1.
  int getVersion() const { return version_; }

 private:
  int code_ = 0;
  char reason_[256];
  int version_ = 0;
};
