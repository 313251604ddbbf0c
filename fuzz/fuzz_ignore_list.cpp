// IgnoreList against the plain walk over the names it replaced: the input is
// NUL-separated texts, the first the title and the rest the names. The title
// is also tried with the letter case of its ASCII letters flipped, so that
// matches in other case come up often.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "updater/IgnoreList.h"

namespace {

bool matchesAny(const std::vector<std::string>& names, const char* title) {
  for (const std::string& name : names) {
    if (AsciiCase::equal(title, name.c_str())) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      texts.emplace_back();
    } else {
      texts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string title = texts.front();
  const std::vector<std::string> names(texts.begin() + 1, texts.end());
  std::vector<const char*> pointers;
  for (const std::string& name : names) pointers.push_back(name.c_str());
  const IgnoreList list(pointers);

  std::string flipped = title;
  for (char& c : flipped) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = static_cast<char>(c ^ 0x20);
  }
  for (const std::string& probe : {title, flipped}) {
    if (list.contains(probe.c_str()) != matchesAny(names, probe.c_str())) __builtin_trap();
  }
  return 0;
}
