// The bounded parser validates only files with a DOCTYPE; the tree it builds
// must be what a parser validating every file builds. The reference here is
// the library's own LS parser with validation always on and the same safety
// settings, serialised the way XmlDocument::write serialises.

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>

#include "support/content/XmlFile.h"
#include "xml/XmlElement.h"
#include "xml/XmlParserMemory.h"

namespace {

using namespace xercesc;

class EmptyResolver : public DOMLSResourceResolver {
 public:
  DOMLSInput* resolveResource(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh* systemId,
                              const XMLCh*) override {
    static const XMLByte empty[1] = {0};
    return new Wrapper4InputSource(
        new MemBufInputSource(empty, 0, systemId != nullptr ? systemId : u"", false), true);
  }
};

// Returning true lets the parser go on after an error. That is needed because validation is always
// on and documents without a DTD report validity errors; only fatal errors make the reference
// unusable.
class FatalCounter : public DOMErrorHandler {
 public:
  bool handleError(const DOMError& error) override {
    if (error.getSeverity() == DOMError::DOM_SEVERITY_FATAL_ERROR) ++fatal;
    return true;
  }
  int fatal = 0;
};

// The root element written as XmlDocument::write writes it, or "(fails)".
std::string referenceWrite(const std::string& path) {
  DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(u"LS");
  DOMImplementationLS* loadSave = static_cast<DOMImplementationLS*>(implementation);
  // Frees what the library leaks for an external DTD once the parser is gone.
  XmlParserMemory memory;
  // The parser allocates through memory, so it must be released before memory goes out of scope at
  // the end of the function.
  DOMLSParser* parser =
      loadSave->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr, &memory);
  EmptyResolver resolver;
  FatalCounter errors;
  SecurityManager security;
  security.setEntityExpansionLimit(50000);
  DOMConfiguration* config = parser->getDomConfig();
  config->setParameter(XMLUni::fgDOMValidate, true);
  config->setParameter(XMLUni::fgDOMNamespaces, true);
  config->setParameter(XMLUni::fgDOMDatatypeNormalization, true);
  // Entity references are replaced by their content, so &n; reaches the tree as the text "name".
  config->setParameter(XMLUni::fgDOMEntities, false);
  config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  // The library ignores this setting while validation is on, so it is the resolver that keeps an
  // external DTD from being read.
  config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
  config->setParameter(XMLUni::fgXercesLoadSchema, false);
  // The parameter is passed as an untyped pointer and cast back to the interface inside the
  // library. Each handler is therefore converted to exactly that interface type first.
  config->setParameter(XMLUni::fgDOMResourceResolver,
                       static_cast<DOMLSResourceResolver*>(&resolver));
  config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&errors));
  config->setParameter(XMLUni::fgXercesSecurityManager, static_cast<void*>(&security));
  std::u16string name(path.begin(), path.end());
  Wrapper4InputSource input(new LocalFileInputSource(name.c_str()), true);
  // The parser owns this document, so serialising has to finish before parser->release().
  DOMDocument* document = parser->parse(&input);
  std::string result = "(fails)";
  if (errors.fatal == 0 && document != nullptr && document->getDocumentElement() != nullptr) {
    MemBufFormatTarget target;
    DOMLSSerializer* serializer = loadSave->createLSSerializer();
    // Attributes that come from DTD defaults are written too, which lets the comparison see them.
    serializer->getDomConfig()->setParameter(XMLUni::fgDOMWRTDiscardDefaultContent, false);
    serializer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
    DOMLSOutput* output = loadSave->createLSOutput();
    output->setEncoding(XMLUni::fgUTF8EncodingString);
    output->setByteStream(&target);
    serializer->write(document->getDocumentElement(), output);
    result.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
    output->release();
    serializer->release();
  }
  parser->release();
  return result;
}

TEST(XmlDocumentTreeTest, TreeIsWhatAValidatingParserBuilds) {
  // The DTD cases show where validation could alter the tree. In the NMTOKENS case the default "
  // a   b " becomes "a b" and the ID " i " becomes "i"; in the next one the fixed attribute t is
  // added although the markup lacks it.
  const std::string cases[] = {
      "<map a=\" x  y \"><meta><version> 7 </version></meta>\n  <data>t</data></map>",
      "<map xmlns=\"urn:m\" xmlns:p=\"urn:p\"><p:meta "
      "p:k=\"v\"><version>1</version></p:meta></map>",
      "<map xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\" true \" "
      "xsi:noNamespaceSchemaLocation=\"s.xsd\"><a xsi:type=\" xs:int \"> 5 </a></map>",
      "<map><![CDATA[<raw>&]]><!-- c --><?pi x?>&amp;&#65;<e/></map>",
      "<!DOCTYPE map [<!ELEMENT map (meta)><!ELEMENT meta (version)><!ELEMENT version (#PCDATA)>"
      "<!ATTLIST map k NMTOKENS \"  a   b \" id ID #IMPLIED>]>\n<map id=\" i \">\n <meta>\n  "
      "<version>9</version>\n </meta>\n</map>",
      "<!DOCTYPE map [<!ENTITY n \"name\"><!ATTLIST map t CDATA #FIXED "
      "\"f\">]><map>&n;<b>&n;</b></map>",
      "<!DOCTYPE map SYSTEM \"missing.dtd\"><map><undeclared x=\"1\"/></map>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><map t=\"\xe9\">caf\xe9</map>",
      "\xef\xbb\xbf<map>\r\n<a>\t</a></map>",
  };
  for (const std::string& input : cases) {
    XmlFile file(input);
    // The reference must be taken first, because write() below replaces the very file that both
    // parsers read.
    const std::string expected = referenceWrite(file.path());
    // Stops a case that the reference parser cannot read from being compared with the placeholder
    // text.
    ASSERT_NE(expected, "(fails)") << input;
    ASSERT_NE(file.parse(), nullptr) << input;
    ASSERT_TRUE(file.document().write()) << input;
    EXPECT_EQ(file.content(), expected) << input;
  }
}

}  // namespace
