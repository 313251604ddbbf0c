#pragma once

// Puts a downloaded map in place only when it is a complete, stamped map.
//
// The body goes to a new temporary file beside the map (beside the file a
// symbolic link points at, so the link stays a link; see StagedFile); as it
// arrives MapWriter reads it as a stream with the XML layer's usual safety
// settings and, when it has a meta element, writes it stamped with the
// feed's version into a second temporary file, in the same pass. Only then
// does it replace the map, in one rename, keeping the old file's permission
// bits (and its owner and group where the process may). A
// body that is no XML document or is a web page, a stamped map that cannot
// be written back as XML, or any other failure leaves the old map exactly as
// it was and no temporary file behind. A map this process may not write is
// not replaced; a writable map in a folder that takes no new file is staged
// elsewhere, checked and stamped there, and written into the map in place
// (see StagedFile).
//
// Several runs may share a folder of maps (one save folder, or a map store
// reached through links). The rename happens under the lock of the map's
// folder (FolderLock), just after the stamp of the map there now is read
// again: a map another run brought to this version or a newer one meanwhile
// is left as it is, so no run ever puts an older map over a newer one.
//
// Before each download the temporary files a killed run left beside the same
// map are removed, except those whose name the caller protects (the names the
// current feed lists) and every file no killed run of the program made: only
// files that TempFiles::removeAbandonedTempFile finds abandoned go (made by
// the program, held by no running download, this user's, a single link).

#include <memory>
#include <string>

#include "platform/ErrorText.h"

class BodyCheck;
class HttpFetcher;
class MapStampReader;
class MapWriter;
class ProtectedNames;
class StagedFile;

class MapInstaller {
 public:
  // `fetcher` is not owned and must outlive the installer.
  explicit MapInstaller(HttpFetcher* fetcher);
  ~MapInstaller();
  MapInstaller(const MapInstaller&) = delete;
  MapInstaller& operator=(const MapInstaller&) = delete;

  // Downloads `link` and makes it the map at `mapPath`, stamped with
  // `version` when it has meta (a map without meta goes in as it came).
  // False with a message in getErrorText() on any failure, also when the
  // body is not what `check` (not owned; null: none) expects. True also when
  // the map there was found stamped with `version` or newer just before the
  // rename and was left as it was (isLastLeftAsItWas() tells).
  bool install(const char* link, const char* mapPath, unsigned version,
               const ProtectedNames& protectedNames, BodyCheck* check = nullptr);

  // True when the last successful install found the map up to date already.
  bool isLastLeftAsItWas() const { return leftAsItWas_; }

  // The last failure's message; valid as long as the installer.
  const char* getErrorText() const { return errorText_; }

  // Removes the leftover temporary files beside the file `realPath`, sparing
  // protected names, files in use and files no run of the program made.
  static void removeLeftovers(const std::string& realPath, const ProtectedNames& protectedNames);

 private:
  void setErrorText(const char* text);
  // Commits `from` (a staged file of the map `realPath`) under the folder's
  // lock, unless the map there is stamped `version` or newer; then discards
  // it.
  bool place(StagedFile& from, const std::string& realPath, unsigned version);

  HttpFetcher* fetcher_;
  std::unique_ptr<MapWriter> writer_;
  std::unique_ptr<MapStampReader> stampReader_;
  bool leftAsItWas_ = false;
  char errorText_[ErrorText::BufferBytes];
};
