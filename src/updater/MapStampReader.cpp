#include "updater/MapStampReader.h"

#include "platform/FileSystem.h"
#include "updater/MapStamp.h"

namespace {

constexpr unsigned MetaDepth = MapStamp::MetaDepth;
constexpr unsigned VersionDepth = MapStamp::VersionDepth;

}  // namespace

int MapStampReader::readMapVersion(const char* path) {
  // The same probe as MapStamp::readMapVersion: a file stdio cannot open
  // is missing; anything else is judged by its content (a folder has none).
  const long long size = FileSystem::probeReadableFile(path);
  if (size == FileSystem::ProbeCannotOpen) return MapStamp::NoFile;
  if (size < 0) return MapStamp::NoStamp;

  metaSeen_ = inMeta_ = versionSeen_ = inVersion_ = false;
  number_.start();
  if (!scanner_.scan(path, static_cast<unsigned long long>(size), this) || !versionSeen_) {
    return MapStamp::NoStamp;
  }
  return getNumber();
}

void MapStampReader::startElement(const char16_t* qualifiedName, unsigned depth) {
  if (depth == MetaDepth) {
    if (!metaSeen_ && XmlStreamScanner::isNamed(qualifiedName, MapStamp::MetaName)) {
      metaSeen_ = true;
      inMeta_ = true;
    }
  } else if (depth == VersionDepth && inMeta_ && !versionSeen_ &&
             XmlStreamScanner::isNamed(qualifiedName, MapStamp::VersionName)) {
    versionSeen_ = true;
    inVersion_ = true;
  }
}

void MapStampReader::endElement(unsigned depth) {
  if (depth == VersionDepth) inVersion_ = false;
  if (depth == MetaDepth) inMeta_ = false;
}

void MapStampReader::characters(const char16_t* text, size_t length) {
  if (!inVersion_) return;
  number_.read(text, length);
}

// What readMapVersion makes of the text: no digits, a value out of range and
// a negative value all give 0.
int MapStampReader::getNumber() const {
  if (number_.isNegative() || number_.isTooLarge()) return 0;
  return static_cast<int>(number_.getValue());
}
