#pragma once

// The new content of one file while it is being written: a temporary file
// that becomes the target only when it is committed.
//
// Where it lies is decided once, when it is opened: beside the target (created
// exclusively, so no existing file is ever truncated; see FileSystem), or,
// when the target's folder takes no new file but the target itself may be
// written (a writable file in a read-only folder), in the working folder or
// else the system's temporary folder. commit() puts it in place the way that
// place needs: beside, one rename over the target (which takes the old file's
// permission bits); elsewhere, a write into the target in place once the room
// for it is secured. A staged file that is not committed is removed when it
// goes, so no temporary file outlives a failure.
//
// It takes the bytes of a body as its last stage (BodySink).

#include <cstdio>
#include <string>

#include "http/BodySink.h"

class StagedFile : public BodySink {
 public:
  StagedFile() = default;
  ~StagedFile() override;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Opens a new, empty staged file for `targetPath`. False, with nothing
  // made, when the target is a file this process may not write (one the
  // operator made read-only, to pin a version, is not replaced behind its
  // back) or no staged file can be made anywhere.
  bool open(const char* targetPath);

  // Opens a new, empty staged file for the target of `other` (open), in the
  // folder `other` lies in, so both are put in place the same way.
  bool openBeside(const StagedFile& other);

  bool isOpen() const { return file_ != nullptr; }
  // True when the file lies outside the target's folder.
  bool isElsewhere() const { return elsewhere_; }
  const std::string& getPath() const { return path_; }
  const std::string& getTargetPath() const { return target_; }
  std::FILE* getFile() { return file_; }

  // Appends `length` bytes; false when they could not all be written.
  bool write(const char* data, size_t length) override;

  // Hands what was written so far to the system, so the file can be read by
  // its path; false on a failed write.
  bool flush();

  // Forces the content to disk and closes the file; false on any failure
  // (the file is then removed).
  bool finish();

  // Puts the finished (or still open: it is finished first) file in place of
  // the target. False on failure; the target is then as it was and the
  // staged file is removed.
  bool commit();

  // Finishes the file and hands it over: the caller puts it in place or
  // removes it. Returns its path, or an empty text when it failed (nothing
  // is left then).
  std::string release();

  // Closes and removes the file, if any.
  void discard();

 private:
  bool openIn(const std::string& folderTarget, const char* targetPath, bool elsewhere);

  std::FILE* file_ = nullptr;
  bool finished_ = false;
  bool elsewhere_ = false;
  std::string path_;
  std::string target_;
};
