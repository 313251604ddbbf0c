// Writes the same bytes back as a map through the tree (parse, stamp, write)
// and through the streaming writer, plainly copied and stamped: the two must
// give identical bytes or both refuse. The streaming writer reads the file,
// and also pulls the bytes as the installer pulls a download (a second copy,
// when the first is incomplete, read from the file): the same again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzInputFile.h"
#include "platform/FileSystem.h"
#include "updater/MapStamp.h"
#include "xml/XmlByteSource.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "xml/XmlLibrary.h"
#include "xml/XmlStreamEditor.h"
#include "xml/XmlStreamWriter.h"
#include "xml/XmlWriteTarget.h"

namespace {

// Asks for a plain copy of each element and appends no child, so the streaming writer's output has
// to equal the tree written back without a stamp.
class CopyEditor : public XmlStreamEditor {
 public:
  void startDocument() override {}
  Action startElement(const char16_t*, const char16_t*, const char16_t*, unsigned) override {
    return Action::Copy;
  }
  const char* getAppendedChild(unsigned) override { return nullptr; }
  const char* getText() override { return ""; }
};

// Gathers the written bytes in memory. It accepts every write and reports that it is not
// discarding, so a refusal seen by the callers does not come from the target.
class MemoryTarget : public XmlWriteTarget {
 public:
  bool write(const char* bytes, size_t size) override {
    bytes_.append(bytes, size);
    return true;
  }
  bool isDiscarding() const override { return false; }
  std::string bytes_;
};

std::string readWhole(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  std::fclose(file);
  return bytes;
}

// Gives the reference result for both streaming paths. Nothing is returned when the file does not
// parse, has no root or cannot be written, or when a stamp is asked for and the root is not a map.
// A map without a meta element is written unstamped and still counts as written.
std::optional<std::string> byTree(const std::string& input, const std::string& output, bool stamp) {
  XmlDocument document(input.c_str());
  XmlElement* root = document.parse() ? document.getRootElement() : nullptr;
  if (root == nullptr) return std::nullopt;
  if (stamp) {
    if (!MapStamp::isMapRoot(root)) return std::nullopt;
    XmlElement* meta = root->findChild(MapStamp::MetaName, 0);
    if (meta != nullptr) MapStamp::stampMeta(meta, 7);
  }
  // The tree goes to a second file, since the streaming writer reads the input file afterwards and
  // must find the original bytes there.
  document.setFileName(output.c_str());
  if (!document.write()) return std::nullopt;
  return readWhole(output);
}

// An Incomplete result earns one more attempt over the same file and with the same editor. Each
// attempt has a fresh target, so bytes from an unfinished first pass cannot end up in front of the
// second. Incomplete twice counts as a refusal.
std::optional<std::string> byStream(XmlStreamWriter* writer, const std::string& input, size_t size,
                                    XmlStreamEditor* editor) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    MemoryTarget target;
    const XmlStreamWriter::Result result = writer->write(input.c_str(), size, editor, &target);
    if (result == XmlStreamWriter::Result::Written) return target.bytes_;
    if (result != XmlStreamWriter::Result::Incomplete) return std::nullopt;
  }
  return std::nullopt;
}

// Hands out the input in order, as much as fits: 10 bytes read through a 4-byte buffer come as 4,
// 4, 2 and then 0 for the end. The position never passes the size, so the subtraction cannot wrap.
// With nothing left, memcpy is skipped, as it must not be given a null pointer even for zero
// bytes.
class MemorySource : public XmlByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(char* buffer, size_t size) override {
    const size_t count = size < size_ - position_ ? size : size_ - position_;
    if (count > 0) std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return count;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The first pass uses up the source, so after Incomplete the second one reads the input file,
// which holds the same bytes, into a target of its own.
std::optional<std::string> byPulled(XmlStreamWriter* writer, const uint8_t* data, size_t size,
                                    const std::string& input, XmlStreamEditor* editor) {
  MemorySource source(data, size);
  MemoryTarget first;
  XmlStreamWriter::Result result = writer->write(&source, size, input.c_str(), editor, &first);
  if (result == XmlStreamWriter::Result::Written) return first.bytes_;
  if (result != XmlStreamWriter::Result::Incomplete) return std::nullopt;
  MemoryTarget second;
  result = writer->write(input.c_str(), size, editor, &second);
  if (result == XmlStreamWriter::Result::Written) return second.bytes_;
  return std::nullopt;
}

// Two empty optionals are equal, so a refusal by both passes. A refusal by one side differs even
// from an empty text written by the other.
void compare(const char* what, const std::optional<std::string>& tree,
             const std::optional<std::string>& stream) {
  if (tree == stream) return;
  std::fprintf(stderr, "%s: tree %s, stream %s\n--- tree\n%s\n--- stream\n%s\n", what,
               tree ? "wrote" : "refused", stream ? "wrote" : "refused", tree ? tree->c_str() : "",
               stream ? stream->c_str() : "");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!XmlLibrary::initialize()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = makeFuzzScratchFolder("fuzz-write-");
  static const std::string input = folder + "/map.xml";
  static const std::string output = folder + "/written.xml";
  static XmlStreamWriter* writer = new XmlStreamWriter();
  if (!writeFuzzInput(input.c_str(), data, size)) std::abort();

  CopyEditor copy;
  const std::optional<std::string> copied = byTree(input, output, false);
  compare("copy", copied, byStream(writer, input, size, &copy));
  compare("pulled copy", copied, byPulled(writer, data, size, input, &copy));
  // The number must be the one byTree passes to stampMeta; with another, the two stamped outputs
  // would differ. The stamped tree may overwrite the output file, because the copy's bytes are
  // already in memory.
  MapStamp::Editor stamp(7);
  const std::optional<std::string> stamped = byTree(input, output, true);
  compare("stamp", stamped, byStream(writer, input, size, &stamp));
  compare("pulled stamp", stamped, byPulled(writer, data, size, input, &stamp));
  return 0;
}
