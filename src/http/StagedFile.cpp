/*
 * Carries a temporary file from opening through writing and finishing to its place at the target.
 * While it is written, file_ is set; after finish() file_ is null, finished_ is true and path_
 * still names the file. A path_ that is not empty means this object must remove the file, so
 * commit() and release() empty it once the file is no longer theirs to delete.
 */
#include "http/StagedFile.h"

#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/TempFiles.h"

StagedFile::~StagedFile() { discard(); }

bool StagedFile::open(const char* targetPath) {
  discard();
  const FileSystem::WriteAccess access = FileSystem::getWriteAccess(targetPath);
  if (access == FileSystem::UnwritableFile) return false;
  if (openIn(targetPath, targetPath, false)) return true;
  // Another folder helps only where the target itself can be written in place.
  if (access != FileSystem::WritableFile) return false;
  // The leftovers of killed runs in the other folder go first, as beside a map.
  for (const std::string& folder : {std::string("."), FileSystem::getTemporaryFolder()}) {
    if (folder.empty()) continue;
    const std::string staged = PathNames::join(folder, PathNames::nameOf(targetPath));
    TempFiles::removeAbandonedTempFilesOf(staged.c_str());
    if (openIn(staged, targetPath, true)) return true;
  }
  return false;
}

bool StagedFile::openBeside(const StagedFile& other) {
  discard();
  // The folder part of the other file's path as it stands, separator included.
  const std::string besideOther =
      other.path_.substr(0, PathNames::nameStart(other.path_)) + PathNames::nameOf(other.target_);
  return openIn(besideOther, other.target_.c_str(), other.elsewhere_);
}

bool StagedFile::openIn(const std::string& folderTarget, const char* targetPath, bool elsewhere) {
  std::string path;
  std::FILE* file = TempFiles::openTempFileBeside(folderTarget.c_str(), path);
  if (file == nullptr) return false;
  // Members change only once the file exists, so a failed attempt leaves the object empty for the
  // next folder.
  file_ = file;
  finished_ = false;
  elsewhere_ = elsewhere;
  path_ = path;
  target_ = targetPath;
  return true;
}

bool StagedFile::write(const char* data, size_t length) {
  return file_ != nullptr && !finished_ && std::fwrite(data, 1, length, file_) == length;
}

bool StagedFile::flush() {
  // Closing in finish() already handed everything over.
  if (finished_) return true;
  return file_ != nullptr && std::fflush(file_) == 0;
}

bool StagedFile::finish() {
  if (finished_) return true;
  if (file_ == nullptr) return false;
  // On disk before the rename puts it in place of the old file.
  const bool synced = FileSystem::syncFile(file_);
  const bool closed = std::fclose(file_) == 0;
  // Cleared even when closing failed, since the stream must not be closed a second time by
  // discard().
  file_ = nullptr;
  if (!synced || !closed) {
    FileSystem::removeFile(path_.c_str());
    path_.clear();
    return false;
  }
  finished_ = true;
  return true;
}

bool StagedFile::commit() {
  if (!finish()) return false;
  const bool placed = elsewhere_ ? FileSystem::writeIntoFile(path_.c_str(), target_.c_str())
                                 : FileSystem::replaceFile(path_.c_str(), target_.c_str());
  if (!placed) {
    discard();
    return false;
  }
  finished_ = false;
  // Without this, the destructor would remove whatever then lies at the staged path.
  path_.clear();
  return true;
}

std::string StagedFile::release() {
  if (!finish()) return std::string();
  std::string path;
  // Leaves path_ empty, so the destructor no longer removes the file the caller now owns.
  path.swap(path_);
  finished_ = false;
  return path;
}

void StagedFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Covers a finished file too, which has a path but no open stream.
  if (!path_.empty()) FileSystem::removeFile(path_.c_str());
  path_.clear();
  finished_ = false;
}
