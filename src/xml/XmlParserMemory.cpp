#include "xml/XmlParserMemory.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <new>

XmlParserMemory::~XmlParserMemory() {
  for (void* block : live_) xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(block);
}

xercesc::MemoryManager* XmlParserMemory::getExceptionMemoryManager() {
  return xercesc::XMLPlatformUtils::fgMemoryManager;
}

void* XmlParserMemory::allocate(XMLSize_t size) {
  void* block = xercesc::XMLPlatformUtils::fgMemoryManager->allocate(size);
  try {
    live_.insert(block);
  } catch (const std::bad_alloc&) {
    // Untracked, the block still works and is still freed by deallocate.
  }
  return block;
}

void XmlParserMemory::deallocate(void* block) {
  if (block == nullptr) return;
  live_.erase(block);
  xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(block);
}
