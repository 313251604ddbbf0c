/*
 * Handles the version stamp in two ways. The functions that take a path load the whole tree and
 * look up meta, then version. Editor finds the same place in a stream of start tags, by depth and
 * a few flags, and answers what to do with each element. Both take the stamp's text from
 * formatVersion.
 */
#include "updater/MapStamp.h"

#include <xercesc/dom/DOMElement.hpp>

#include <cstdio>

#include "platform/FileSystem.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "xml/XmlStreamScanner.h"

namespace {

const char16_t XhtmlNamespace[] = u"http://www.w3.org/1999/xhtml";

bool equals(const char16_t* left, const char16_t* right) {
  while (*left != 0 && *left == *right) {
    ++left;
    ++right;
  }
  return *left == *right;
}

// The probe only tells whether the file is there and readable.
bool isReadable(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

XmlElement* findMeta(XmlDocument* map) {
  if (!map->parse()) return nullptr;
  XmlElement* root = map->getRootElement();
  return root != nullptr ? root->findChild(MapStamp::MetaName, 0) : nullptr;
}

}  // namespace

int MapStamp::readMapVersion(const char* path) {
  // Without this probe a missing file would fail to parse and come back as NoStamp instead of
  // NoFile.
  if (!isReadable(path)) return NoFile;
  XmlDocument map(path);
  XmlElement* meta = findMeta(&map);
  XmlElement* version = meta != nullptr ? meta->findChild(VersionName, 0) : nullptr;
  if (version == nullptr) return NoStamp;
  int stamped = 0;
  if (!version->getText(stamped) || stamped < 0) return 0;
  return stamped;
}

void MapStamp::writeMapVersion(const char* path, unsigned version) {
  if (!isReadable(path)) return;
  XmlDocument map(path);
  XmlElement* meta = findMeta(&map);
  if (meta == nullptr) return;
  stampMeta(meta, version);
  map.write();
}

void MapStamp::stampMeta(XmlElement* meta, unsigned version) {
  XmlElement* stamp = meta->findChild(VersionName, 0);
  if (stamp == nullptr) stamp = meta->createChild(VersionName);
  stamp->setText(formatVersion(version).c_str());
}

std::string MapStamp::formatVersion(unsigned version) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", version);
  return text;
}

bool MapStamp::isMapRoot(const char16_t* localName, const char16_t* namespaceName) {
  if (!XmlStreamScanner::isNamed(localName, "html")) return true;
  // An html root without a namespace is a page, one in urn:x is a map. The namespace is compared
  // exactly, letter case included.
  return namespaceName != nullptr && *namespaceName != 0 && !equals(namespaceName, XhtmlNamespace);
}

bool MapStamp::isMapRoot(XmlElement* root) {
  const xercesc::DOMElement* element = root->getDomElement();
  const char16_t* localName = element->getLocalName();
  // Xerces gives no local name for an element made without namespace support.
  if (localName == nullptr) localName = element->getTagName();
  return isMapRoot(localName, element->getNamespaceURI());
}

// MapWriter may run one editor over a body up to three times; a metaSeen_ left from one reading
// would keep the next from stamping.
void MapStamp::Editor::startDocument() { refused_ = metaSeen_ = inMeta_ = versionSeen_ = false; }

XmlStreamEditor::Action MapStamp::Editor::startElement(const char16_t* qualifiedName,
                                                       const char16_t* localName,
                                                       const char16_t* namespaceName,
                                                       unsigned depth) {
  if (depth == 1) {
    if (isMapRoot(localName, namespaceName)) return Action::Copy;
    refused_ = true;
    return Action::Refuse;
  }
  if (depth == MetaDepth) {
    // A second meta, or another element at this depth, turns inMeta_ off, so a version inside it
    // is copied untouched.
    inMeta_ = !metaSeen_ && XmlStreamScanner::isNamed(qualifiedName, MetaName);
    if (inMeta_) metaSeen_ = true;
  } else if (depth == VersionDepth && inMeta_ && !versionSeen_ &&
             XmlStreamScanner::isNamed(qualifiedName, VersionName)) {
    versionSeen_ = true;
    return Action::ReplaceText;
  }
  return Action::Copy;
}

const char* MapStamp::Editor::getAppendedChild(unsigned depth) {
  // Clearing inMeta_ lets the first meta be answered once: if it had no version, one is asked for,
  // with its text from getText.
  if (depth != MetaDepth || !inMeta_) return nullptr;
  inMeta_ = false;
  return versionSeen_ ? nullptr : VersionName;
}
