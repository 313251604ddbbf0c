#include "xml/XmlParserMemory.h"

// Implementation notes. Each block carries a small header that links it into
// a list of live blocks and records its size, so handing out and taking back
// cost a few pointer writes (a hash set of blocks cost a lookup and often an
// allocation of its own for every block the parser asked for).

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstddef>
#include <limits>

struct alignas(std::max_align_t) XmlParserMemory::Block {
  Block* previous;
  Block* next;
  unsigned long long size;
};

namespace {
constexpr unsigned long long NoLimit = std::numeric_limits<unsigned long long>::max();
}  // namespace

XmlParserMemory::XmlParserMemory()
    : first_(nullptr),
      liveCount_(0),
      liveBytes_(0),
      limit_(NoLimit),
      largestBlock_(NoLimit),
      budgetExceeded_(false) {}

XmlParserMemory::~XmlParserMemory() {
  while (first_ != nullptr) {
    Block* block = first_;
    first_ = block->next;
    xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(block);
  }
}

xercesc::MemoryManager* XmlParserMemory::getExceptionMemoryManager() {
  return xercesc::XMLPlatformUtils::fgMemoryManager;
}

void* XmlParserMemory::allocate(XMLSize_t size) {
  if (size > limit_ - liveBytes_ || size > largestBlock_) {
    budgetExceeded_ = true;
    throw xercesc::OutOfMemoryException();
  }
  void* raw = xercesc::XMLPlatformUtils::fgMemoryManager->allocate(sizeof(Block) + size);
  Block* block = static_cast<Block*>(raw);
  block->previous = nullptr;
  block->next = first_;
  block->size = size;
  if (first_ != nullptr) first_->previous = block;
  first_ = block;
  ++liveCount_;
  liveBytes_ += size;
  return block + 1;
}

void XmlParserMemory::deallocate(void* pointer) {
  if (pointer == nullptr) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  } else {
    first_ = block->next;
  }
  if (block->next != nullptr) block->next->previous = block->previous;
  --liveCount_;
  liveBytes_ -= block->size;
  xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(block);
}

void XmlParserMemory::setBudget(unsigned long long bytes, unsigned long long largestBlock) {
  limit_ = bytes > NoLimit - liveBytes_ ? NoLimit : liveBytes_ + bytes;
  largestBlock_ = largestBlock;
  budgetExceeded_ = false;
}

void XmlParserMemory::clearBudget() {
  limit_ = NoLimit;
  largestBlock_ = NoLimit;
}
