// Parses arbitrary bytes as an XML file and, when they parse, writes the tree
// back and parses the result again: a rewritten file must always parse.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInputFile.h"
#include "xml/XmlDocument.h"
#include "xml/XmlLibrary.h"

namespace {

std::string makeFileName() { return makeFuzzScratchFolder("fuzz-xml-") + "/input.xml"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!XmlLibrary::initialize()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string fileName = makeFileName();
  if (!writeFuzzInput(fileName.c_str(), data, size)) std::abort();

  // One document for every input, as a long-running program reuses its
  // parsers: whatever one parse leaves behind must not change the next.
  static XmlDocument* document = new XmlDocument(fileName.c_str());
  if (document->parse() && document->getRootElement() != nullptr) {
    if (!document->write()) std::abort();
    if (!document->parse() || document->getRootElement() == nullptr) std::abort();
  }
  return 0;
}
