/*
 * Converts with two calls, one to measure and one to fill a buffer of that size. Lengths count the
 * terminating zero, because -1 is passed as the input length.
 */
#include "platform/WideText.h"

#include <windows.h>

std::wstring WideText::widen(const char* text) {
  int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  // 0 means failure and 1 a lone terminator; both give an empty result.
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, &wide[0], length) != length) {
    return std::wstring();
  }
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

std::string WideText::narrow(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], length, nullptr, nullptr);
  result.resize(static_cast<size_t>(length - 1));
  return result;
}
