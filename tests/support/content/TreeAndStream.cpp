/*
 * Writes a document back through the XML tree or through the stream writer and returns the
 * resulting bytes for comparison. The tree path goes through a scratch file, while the stream
 * paths collect their output in a MemoryTarget. Both stream paths allow one more attempt when the
 * first is incomplete, and the stamped variants only supply a MapStamp editor.
 */
#include "support/content/TreeAndStream.h"

#include "platform/FileSystem.h"
#include "support/content/MemoryByteSource.h"
#include "support/files/TempDir.h"
#include "updater/MapStamp.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "xml/XmlStreamEditor.h"
#include "xml/XmlStreamWriter.h"
#include "xml/XmlWriteTarget.h"

namespace {

// The default editor: it answers Copy for every element and has no child to append.
class CopyEditor : public XmlStreamEditor {
 public:
  void startDocument() override {}
  Action startElement(const char16_t*, const char16_t*, const char16_t*, unsigned) override {
    return Action::Copy;
  }
  const char* getAppendedChild(unsigned) override { return nullptr; }
  const char* getText() override { return ""; }
};

// Accepts every write and keeps the bytes in order, so a copy can be returned without touching the
// disk.
class MemoryTarget : public XmlWriteTarget {
 public:
  bool write(const char* bytes, size_t size) override {
    bytes_.append(bytes, size);
    return true;
  }
  bool isDiscarding() const override { return false; }
  const std::string& getBytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

std::optional<std::string> TreeAndStream::writeTree(const std::string& path,
                                                    std::optional<unsigned> version) {
  XmlDocument document(path.c_str());
  XmlElement* root = document.parse() ? document.getRootElement() : nullptr;
  if (root == nullptr) return std::nullopt;
  if (version.has_value()) {
    // The root is checked only when a version is given; without one, any document that parses with
    // a root is written.
    if (!MapStamp::isMapRoot(root)) return std::nullopt;
    XmlElement* meta = root->findChild(MapStamp::MetaName, 0);
    if (meta != nullptr) MapStamp::stampMeta(meta, *version);
  }
  // Saving under a second name leaves the file at `path` as the input for other copies. The
  // scratch file is removed once its bytes are read.
  const std::string written = path + ".tree";
  document.setFileName(written.c_str());
  if (!document.write()) return std::nullopt;
  std::string bytes = readFile(written);
  FileSystem::removeFile(written.c_str());
  return bytes;
}

std::optional<std::string> TreeAndStream::writeStream(XmlStreamWriter& writer,
                                                      const std::string& path,
                                                      XmlStreamEditor* editor) {
  CopyEditor copy;
  // The fallback editor lives on this stack frame, which is enough because the writer is used only
  // within the call.
  if (editor == nullptr) editor = &copy;
  // A negative size means the file cannot be read, and the document counts as refused.
  const long long size = FileSystem::probeReadableFile(path.c_str());
  if (size < 0) return std::nullopt;
  // Only Incomplete earns the second attempt; any other failure ends at once, and a second
  // Incomplete gives nothing. The same editor serves both attempts, so it must cope with going
  // through the document twice.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A fresh target for each attempt keeps the bytes of an incomplete copy out of the next one.
    MemoryTarget target;
    const XmlStreamWriter::Result result =
        writer.write(path.c_str(), static_cast<unsigned long long>(size), editor, &target);
    if (result == XmlStreamWriter::Result::Written) return target.getBytes();
    if (result != XmlStreamWriter::Result::Incomplete) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> TreeAndStream::writeStampedStream(XmlStreamWriter& writer,
                                                             const std::string& path,
                                                             unsigned version) {
  MapStamp::Editor editor(version);
  return writeStream(writer, path, &editor);
}

std::optional<std::string> TreeAndStream::writePulledStream(XmlStreamWriter& writer,
                                                            const std::string& path,
                                                            XmlStreamEditor* editor) {
  CopyEditor copy;
  if (editor == nullptr) editor = &copy;
  const std::string bytes = readFile(path);
  // The source can be read only once, as it has no way back to its start. That is why a second
  // attempt goes to the file by path, with the same writer and a new target.
  MemoryByteSource source(bytes);
  MemoryTarget first;
  XmlStreamWriter::Result result =
      writer.write(&source, bytes.size(), path.c_str(), editor, &first);
  if (result == XmlStreamWriter::Result::Written) return first.getBytes();
  if (result != XmlStreamWriter::Result::Incomplete) return std::nullopt;
  MemoryTarget second;
  result = writer.write(path.c_str(), bytes.size(), editor, &second);
  if (result == XmlStreamWriter::Result::Written) return second.getBytes();
  return std::nullopt;
}

std::optional<std::string> TreeAndStream::writePulledStampedStream(XmlStreamWriter& writer,
                                                                   const std::string& path,
                                                                   unsigned version) {
  // The editor is local but outlives both attempts, as writePulledStream() returns only when they
  // are done.
  MapStamp::Editor editor(version);
  return writePulledStream(writer, path, &editor);
}
