#include "updater/MapStampReader.h"

#include "platform/FileSystem.h"
#include "updater/MapStamp.h"

namespace {

constexpr unsigned MetaDepth = MapStamp::MetaDepth;
constexpr unsigned VersionDepth = MapStamp::VersionDepth;
constexpr uint32_t LargestVersion = 2147483647u;

bool isSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// The digit's value, or 36 for a unit that is no digit in any base.
unsigned digitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return static_cast<unsigned>(unit - u'0');
  if (unit >= u'a' && unit <= u'z') return static_cast<unsigned>(unit - u'a') + 10;
  if (unit >= u'A' && unit <= u'Z') return static_cast<unsigned>(unit - u'A') + 10;
  return 36;
}

}  // namespace

int MapStampReader::readMapVersion(const char* path) {
  // The same probe as MapStamp::readMapVersion: a file stdio cannot open
  // is missing; anything else is judged by its content (a folder has none).
  const long long size = FileSystem::probeReadableFile(path);
  if (size == FileSystem::ProbeCannotOpen) return MapStamp::NoFile;
  if (size < 0) return MapStamp::NoStamp;

  metaSeen_ = inMeta_ = versionSeen_ = inVersion_ = false;
  state_ = NumberState::Space;
  base_ = 10;
  negative_ = tooLarge_ = false;
  value_ = 0;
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
  for (size_t index = 0; index < length && state_ != NumberState::Done; ++index) {
    readNumber(text[index]);
  }
}

void MapStampReader::readNumber(char16_t unit) {
  const unsigned digit = digitValue(unit);
  switch (state_) {
    case NumberState::Space:
      if (isSpace(unit)) return;
      if (unit == u'+' || unit == u'-') {
        negative_ = unit == u'-';
        state_ = NumberState::Signed;
        return;
      }
      [[fallthrough]];
    case NumberState::Signed:
      if (unit == u'0') {
        state_ = NumberState::Zero;
      } else if (digit >= 1 && digit <= 9) {
        base_ = 10;
        value_ = digit;
        state_ = NumberState::Digits;
      } else {
        state_ = NumberState::Done;
      }
      return;
    case NumberState::Zero:
      if (unit == u'x' || unit == u'X') {
        state_ = NumberState::HexPrefix;
      } else if (digit < 8) {
        base_ = 8;
        value_ = digit;
        state_ = NumberState::Digits;
      } else {
        state_ = NumberState::Done;
      }
      return;
    case NumberState::HexPrefix:
      // "0x" without a hex digit reads as the 0 before it.
      if (digit < 16) {
        base_ = 16;
        value_ = digit;
        state_ = NumberState::Digits;
      } else {
        state_ = NumberState::Done;
      }
      return;
    case NumberState::Digits:
      if (digit >= base_) {
        state_ = NumberState::Done;
        return;
      }
      if (!tooLarge_) {
        const uint64_t next = static_cast<uint64_t>(value_) * base_ + digit;
        if (next > LargestVersion) {
          tooLarge_ = true;
        } else {
          value_ = static_cast<uint32_t>(next);
        }
      }
      return;
    case NumberState::Done:
      return;
  }
}

// What readMapVersion makes of the text: no digits, a value out of range and
// a negative value all give 0.
int MapStampReader::getNumber() const {
  if (negative_ || tooLarge_) return 0;
  if (state_ == NumberState::Digits || state_ == NumberState::Done) return static_cast<int>(value_);
  return 0;
}
