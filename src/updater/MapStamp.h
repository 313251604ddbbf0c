#pragma once

// The version stamp inside a map file and what makes a file a map: the one
// home of these rules, used by the tree path (readMapVersion,
// writeMapVersion, stampMeta), the streaming stamp reader (MapStampReader)
// and the installer's streaming writer (MapWriter, through Editor).
//
// The stamp is the text of the first `version` child of the first `meta`
// child of the root, names compared without regard to letter case. A map is
// any well-formed document whose root is not a web page: a root named html
// (any letter case) in no namespace or in the XHTML namespace is a page that
// a server sent instead of the map.

#include <string>

#include "xml/XmlStreamEditor.h"

class XmlElement;

class MapStamp {
 public:
  // Results of readMapVersion besides a stamped version (0 or more).
  static constexpr int NoFile = -1;   // the file cannot be opened for reading
  static constexpr int NoStamp = -2;  // no parse, no root, no meta or no version

  static constexpr const char* MetaName = "meta";
  static constexpr const char* VersionName = "version";
  // Depths of the elements that hold the stamp; the root is 1.
  static constexpr unsigned MetaDepth = 2;
  static constexpr unsigned VersionDepth = 3;

  // The version stamped inside the map file at `path`, NoFile or NoStamp. A
  // stamp text that is not a number, or a negative one, reads as 0. Builds
  // the file's tree.
  static int readMapVersion(const char* path);
  // Stamps `version` into the map file at `path` when it has a meta element,
  // adding meta/version if needed. Never creates a file or a meta element; a
  // failed write is passed over and leaves the old file as it was.
  static void writeMapVersion(const char* path, unsigned version);
  // Sets the text of the first version child of `meta` to `version`, adding
  // that child when there is none.
  static void stampMeta(XmlElement* meta, unsigned version);
  // The stamp's text: the version in decimal, as "%u" writes it.
  static std::string formatVersion(unsigned version);

  // False for a root that makes the document a web page, not a map.
  static bool isMapRoot(const char16_t* localName, const char16_t* namespaceName);
  // The same for the root of a tree.
  static bool isMapRoot(XmlElement* root);

  // Applies the stamp while XmlStreamWriter copies a map: refuses a web
  // page, replaces the first meta's first version text, or appends a version
  // to the first meta when it has none.
  class Editor : public XmlStreamEditor {
   public:
    explicit Editor(unsigned version) : text_(formatVersion(version)) {}
    void startDocument() override;
    // True once the copy met the first meta (the map is stamped).
    bool hasMeta() const { return metaSeen_; }
    // True when the root made the document a web page.
    bool isRefused() const { return refused_; }

    Action startElement(const char16_t* qualifiedName, const char16_t* localName,
                        const char16_t* namespaceName, unsigned depth) override;
    const char* getAppendedChild(unsigned depth) override;
    const char* getText() override { return text_.c_str(); }

   private:
    std::string text_;
    bool refused_ = false;
    bool metaSeen_ = false;
    bool inMeta_ = false;
    bool versionSeen_ = false;
  };
};
