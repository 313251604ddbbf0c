/*
 * Resets the buffers and hands gathered output to the target, which may refuse it without loss.
 */
#include "xml/XmlHeldBackOutput.h"

#include "xml/XmlWriteTarget.h"

void XmlHeldBackOutput::clear() {
  out_.clear();
  held_.clear();
  sink_ = &out_;
  nodes_.clear();
}

bool XmlHeldBackOutput::flush(XmlWriteTarget* target) {
  if (out_.empty()) return true;
  if (!target->write(out_.data(), out_.size())) return false;
  out_.clear();
  return true;
}
