#include "updater/MapWriter.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "updater/MapStamp.h"
#include "xml/XmlWriteTarget.h"

namespace {

// Takes the stamped copy: in memory until the map shows a meta, then into a
// new temporary file beside the target. Without a meta in the first
// HeldBackLimit bytes it drops what it holds and takes nothing more.
class StampedFile : public XmlWriteTarget {
 public:
  StampedFile(const MapStamp::Editor* editor, const char* targetPath, bool holdBack)
      : editor_(editor), targetPath_(targetPath), holdBack_(holdBack) {}
  ~StampedFile() override { discard(); }
  StampedFile(const StampedFile&) = delete;
  StampedFile& operator=(const StampedFile&) = delete;

  bool write(const char* bytes, size_t size) override {
    if (discarding_) return true;
    if (file_ == nullptr && holdBack_ && !editor_->hasMeta()) {
      held_.append(bytes, size);
      if (held_.size() > MapWriter::HeldBackLimit) {
        discarding_ = true;
        std::string().swap(held_);
      }
      return true;
    }
    if (file_ == nullptr && !open()) return false;
    return std::fwrite(bytes, 1, size, file_) == size;
  }
  bool isDiscarding() const override { return discarding_; }

  // Syncs and closes the file and hands over its name; false when nothing
  // was written to it or it failed.
  bool finish(std::string& path) {
    if (file_ == nullptr && !open()) return false;
    const bool synced = FileSystem::syncFile(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!synced || !closed) {
      FileSystem::removeFile(path_.c_str());
      return false;
    }
    path = path_;
    path_.clear();
    return true;
  }
  void discard() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    FileSystem::removeFile(path_.c_str());
  }

 private:
  bool open() {
    file_ = TempFiles::openTempFileBeside(targetPath_, path_);
    if (file_ == nullptr) return false;
    const bool written =
        held_.empty() || std::fwrite(held_.data(), 1, held_.size(), file_) == held_.size();
    std::string().swap(held_);
    return written;
  }

  const MapStamp::Editor* editor_;
  const char* targetPath_;
  bool holdBack_;
  bool discarding_ = false;
  std::string held_;
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace

MapWriter::Outcome MapWriter::write(const char* bodyPath, const char* targetPath, unsigned version,
                                    std::string& stampedPath) {
  const long long size = FileSystem::probeReadableFile(bodyPath);
  if (size < 0) return Outcome::NotXml;
  MapStamp::Editor editor(version);
  // At most three readings: held back, then for a late meta or a long
  // held-back comment once more, each learning what the next needs.
  for (int attempt = 0; attempt < 3; ++attempt) {
    StampedFile target(&editor, targetPath, attempt == 0);
    const XmlStreamWriter::Result result =
        writer_.write(bodyPath, static_cast<unsigned long long>(size), &editor, &target);
    switch (result) {
      case XmlStreamWriter::Result::Refused:
        return Outcome::WebPage;
      case XmlStreamWriter::Result::NotWellFormed:
        return Outcome::NotXml;
      case XmlStreamWriter::Result::TargetFailed:
        return Outcome::WriteFailed;
      case XmlStreamWriter::Result::NotWritable:
        return editor.hasMeta() ? Outcome::NotWritable : Outcome::AsItCame;
      case XmlStreamWriter::Result::Incomplete:
        if (!editor.hasMeta()) return Outcome::AsItCame;
        break;
      case XmlStreamWriter::Result::Written:
        if (!editor.hasMeta()) return Outcome::AsItCame;
        return target.finish(stampedPath) ? Outcome::Stamped : Outcome::WriteFailed;
    }
  }
  return Outcome::WriteFailed;
}
