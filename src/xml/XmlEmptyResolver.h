#pragma once

// Resource resolver that answers every external reference of a document (DTD,
// general or parameter entity, whatever its URL) with empty input, so that
// parsing a file from the network never opens or fetches anything it names.

#include <xercesc/dom/DOMLSResourceResolver.hpp>

class XmlEmptyResolver : public xercesc::DOMLSResourceResolver {
 public:
  xercesc::DOMLSInput* resolveResource(const XMLCh* resourceType, const XMLCh* namespaceUri,
                                       const XMLCh* publicId, const XMLCh* systemId,
                                       const XMLCh* baseUri) override;
};
