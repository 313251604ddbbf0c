#pragma once

// Memory manager for one parser that remembers every block it hands out and
// frees what is still out when it goes. Debian's Xerces-C 3.2 leaks a small
// entity declaration for every external DTD it reads (the price of its fix for
// a use-after-free); a tool that parses map files for ever would grow without
// bound. Must outlive the parser and every document the parser made.
//
// It also bounds what one parse may hold: past the budget set before the
// parse, an allocation fails the way an exhausted heap does, which ends the
// parse. That catches what no scanner event reports, such as one attribute
// value expanding a large entity many times: its buffer soon passes the
// largest block a parse may ask for.

#include <xercesc/framework/MemoryManager.hpp>

#include <cstddef>

class XmlParserMemory : public xercesc::MemoryManager {
 public:
  XmlParserMemory();
  ~XmlParserMemory() override;
  XmlParserMemory(const XmlParserMemory&) = delete;
  XmlParserMemory& operator=(const XmlParserMemory&) = delete;

  xercesc::MemoryManager* getExceptionMemoryManager() override;
  // Raises the library's OutOfMemoryException when the memory is exhausted or
  // the budget would be passed, as the library's own manager does.
  void* allocate(XMLSize_t size) override;
  void deallocate(void* block) override;

  // Lets the blocks out at this moment grow by at most `bytes` more, in
  // blocks of at most `largestBlock` bytes each.
  void setBudget(unsigned long long bytes, unsigned long long largestBlock);
  // No budget.
  void clearBudget();
  // True when an allocation was refused for the budget since setBudget.
  bool isBudgetExceeded() const { return budgetExceeded_; }

  // Blocks handed out and not yet given back.
  size_t getLiveCount() const { return liveCount_; }

 private:
  struct Block;

  Block* first_;
  size_t liveCount_;
  unsigned long long liveBytes_;
  unsigned long long limit_;
  unsigned long long largestBlock_;
  bool budgetExceeded_;
};
