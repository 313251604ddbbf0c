#include "support/console/ConsoleCapture.h"

#include <stdexcept>

#include "platform/Console.h"

ConsoleCapture::ConsoleCapture(ConsoleJournal journal, KeyInput keys) : file_(std::tmpfile()) {
  if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
  console_ = std::make_unique<Console>(file_, journal, keys);
}

ConsoleCapture::~ConsoleCapture() {
  console_.reset();
  std::fclose(file_);
}

std::string ConsoleCapture::take() {
  std::fflush(file_);
  std::fseek(file_, 0, SEEK_END);
  const long end = std::ftell(file_);
  std::string text(static_cast<size_t>(end - taken_), '\0');
  std::fseek(file_, taken_, SEEK_SET);
  text.resize(std::fread(&text[0], 1, text.size(), file_));
  // A write may follow a read only after a seek (the Windows C library loses it otherwise).
  std::fseek(file_, 0, SEEK_END);
  taken_ = end;
  return text;
}
