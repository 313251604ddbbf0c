#include "xml/XmlEmptyResolver.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>

namespace {
const XMLByte EmptyInput[1] = {0};
}  // namespace

xercesc::DOMLSInput* XmlEmptyResolver::resolveResource(const XMLCh*, const XMLCh*, const XMLCh*,
                                                       const XMLCh* systemId, const XMLCh*) {
  // The parser adopts the returned input and the wrapper adopts the source.
  return new xercesc::Wrapper4InputSource(
      new xercesc::MemBufInputSource(EmptyInput, 0, systemId != nullptr ? systemId : u"", false),
      true);
}
