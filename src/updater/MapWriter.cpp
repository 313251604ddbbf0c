#include "updater/MapWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "http/HttpBody.h"
#include "http/StagedFile.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "updater/MapStamp.h"
#include "xml/XmlByteSource.h"
#include "xml/XmlWriteTarget.h"

namespace {

using OpenStamped = std::function<bool(StagedFile&)>;
// One reading of the body into a target: the `attempt`th.
using Copy = std::function<XmlStreamWriter::Result(int attempt, MapStamp::Editor* editor,
                                                   XmlWriteTarget* target)>;

// Takes the stamped copy: in memory until the map shows a meta, then into
// the staged file `file`, opened as `open` says. Without a meta in the first
// HeldBackLimit bytes it drops what it holds and takes nothing more.
class StampedTarget : public XmlWriteTarget {
 public:
  StampedTarget(const MapStamp::Editor* editor, const OpenStamped& open, StagedFile* file,
                bool holdBack)
      : editor_(editor), open_(open), file_(file), holdBack_(holdBack) {}

  bool write(const char* bytes, size_t size) override {
    if (discarding_) return true;
    if (!file_->isOpen() && holdBack_ && !editor_->hasMeta()) {
      held_.append(bytes, size);
      if (held_.size() > MapWriter::HeldBackLimit) {
        discarding_ = true;
        std::string().swap(held_);
      }
      return true;
    }
    if (!file_->isOpen() && !open()) return false;
    return file_->write(bytes, size);
  }
  bool isDiscarding() const override { return discarding_; }

  // Syncs and closes the file; false when nothing could be written to it or
  // it failed (nothing is left then).
  bool finish() {
    if (!file_->isOpen() && !open()) return false;
    return file_->finish();
  }

 private:
  bool open() {
    if (!open_(*file_)) return false;
    const bool written = held_.empty() || file_->write(held_.data(), held_.size());
    std::string().swap(held_);
    return written;
  }

  const MapStamp::Editor* editor_;
  const OpenStamped& open_;
  StagedFile* file_;
  bool holdBack_;
  bool discarding_ = false;
  std::string held_;
};

// At most three readings: held back, then for a late meta or a long
// held-back comment once more, each learning what the next needs. False from
// `copied` after the first reading ends it as DownloadFailed.
MapWriter::Outcome decide(unsigned version, const Copy& copy, const OpenStamped& open,
                          StagedFile& stamped, const std::function<bool()>& copied) {
  using Outcome = MapWriter::Outcome;
  MapStamp::Editor editor(version);
  for (int attempt = 0; attempt < 3; ++attempt) {
    stamped.discard();
    StampedTarget target(&editor, open, &stamped, attempt == 0);
    const XmlStreamWriter::Result result = copy(attempt, &editor, &target);
    if (attempt == 0 && !copied()) {
      stamped.discard();
      return Outcome::DownloadFailed;
    }
    switch (result) {
      case XmlStreamWriter::Result::Refused:
        stamped.discard();
        return Outcome::WebPage;
      case XmlStreamWriter::Result::NotWellFormed:
        stamped.discard();
        return Outcome::NotXml;
      case XmlStreamWriter::Result::TargetFailed:
        stamped.discard();
        return Outcome::WriteFailed;
      case XmlStreamWriter::Result::NotWritable:
        stamped.discard();
        return editor.hasMeta() ? Outcome::NotWritable : Outcome::AsItCame;
      case XmlStreamWriter::Result::Incomplete:
        if (!editor.hasMeta()) {
          stamped.discard();
          return Outcome::AsItCame;
        }
        break;
      case XmlStreamWriter::Result::Written:
        if (!editor.hasMeta()) {
          stamped.discard();
          return Outcome::AsItCame;
        }
        return target.finish() ? Outcome::Stamped : Outcome::WriteFailed;
    }
  }
  stamped.discard();
  return Outcome::WriteFailed;
}

// The body's bytes for the parser as they arrive, each also written into the
// map's staged file as it came.
class BodySource : public XmlByteSource, public BodySink {
 public:
  BodySource(HttpBody* body, StagedFile* copy) : body_(body), copy_(copy) {}

  size_t read(char* buffer, size_t size) override {
    size_t filled = 0;
    while (filled < size) {
      if (position_ < pending_.size()) {
        const size_t count = std::min(size - filled, pending_.size() - position_);
        std::memcpy(buffer + filled, pending_.data() + position_, count);
        filled += count;
        position_ += count;
        continue;
      }
      if (ended_) break;
      pending_.clear();
      position_ = 0;
      if (!body_->receive(this)) ended_ = true;
    }
    return filled;
  }
  bool write(const char* data, size_t length) override {
    if (!copy_->write(data, length)) return false;
    pending_.append(data, length);
    return true;
  }

  // Receives what the parser did not ask for into the staged file alone.
  void receiveRest() {
    while (!ended_ && body_->receive(copy_)) {
    }
    ended_ = true;
  }

 private:
  HttpBody* body_;
  StagedFile* copy_;
  std::string pending_;
  size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace

MapWriter::Outcome MapWriter::write(const char* bodyPath, const char* targetPath, unsigned version,
                                    std::string& stampedPath) {
  const long long size = FileSystem::probeReadableFile(bodyPath);
  if (size < 0) return Outcome::NotXml;
  StagedFile stamped;
  const OpenStamped open = [targetPath](StagedFile& file) { return file.open(targetPath); };
  const Copy copy = [&](int, MapStamp::Editor* editor, XmlWriteTarget* target) {
    return writer_.write(bodyPath, static_cast<unsigned long long>(size), editor, target);
  };
  const Outcome outcome = decide(version, copy, open, stamped, [] { return true; });
  if (outcome == Outcome::Stamped) stampedPath = stamped.release();
  return outcome;
}

MapWriter::Outcome MapWriter::writeBody(HttpBody& body, StagedFile& received, unsigned version,
                                        StagedFile& stamped) {
  const OpenStamped open = [&received](StagedFile& file) { return file.openBeside(received); };
  bool whole = false;
  BodySource source(&body, &received);
  const bool pulled = body.isSizeKnown();
  // A body read from its file is synced and closed first, as the file is
  // read by its name (Windows lets no other handle read a file open for
  // writing); one stamped on its way needs no sync of its own copy.
  auto receiveAll = [&]() {
    source.receiveRest();
    whole = body.finish(pulled ? received.flush() : received.finish());
    return whole;
  };
  if (!pulled && !receiveAll()) return Outcome::DownloadFailed;
  const unsigned long long size = pulled ? body.getKnownSize() : 0;
  const Copy copy = [&](int attempt, MapStamp::Editor* editor, XmlWriteTarget* target) {
    if (attempt == 0 && pulled) {
      return writer_.write(&source, size, received.getPath().c_str(), editor, target);
    }
    if (!received.finish()) return XmlStreamWriter::Result::TargetFailed;
    const long long length = FileSystem::probeReadableFile(received.getPath().c_str());
    if (length < 0) return XmlStreamWriter::Result::NotWellFormed;
    return writer_.write(received.getPath().c_str(), static_cast<unsigned long long>(length),
                         editor, target);
  };
  return decide(version, copy, open, stamped, [&] { return pulled ? receiveAll() : whole; });
}
