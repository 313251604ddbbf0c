#pragma once

// Memory manager for one document's parser that remembers every block it hands
// out and frees what is still out when it goes. Debian's Xerces-C 3.2 leaks a
// small entity declaration for every external DTD it reads (the price of its
// fix for a use-after-free); a tool that parses map files for ever would grow
// without bound. Must outlive the parser and every document the parser made.

#include <xercesc/framework/MemoryManager.hpp>

#include <unordered_set>

class XmlParserMemory : public xercesc::MemoryManager {
 public:
  XmlParserMemory() = default;
  ~XmlParserMemory() override;
  XmlParserMemory(const XmlParserMemory&) = delete;
  XmlParserMemory& operator=(const XmlParserMemory&) = delete;

  xercesc::MemoryManager* getExceptionMemoryManager() override;
  // Raises the library's OutOfMemoryException when the memory is exhausted,
  // as the library's own manager does.
  void* allocate(XMLSize_t size) override;
  void deallocate(void* block) override;

  // Blocks handed out and not yet given back.
  size_t getLiveCount() const { return live_.size(); }

 private:
  std::unordered_set<void*> live_;
};
