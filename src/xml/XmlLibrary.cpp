/*
 * Starts Xerces through a static whose initializer runs on the first call only, turning exceptions
 * into false.
 */
#include "xml/XmlLibrary.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

bool XmlLibrary::initialize() {
  static const bool started = [] {
    try {
      xercesc::XMLPlatformUtils::Initialize();
      return true;
    } catch (const xercesc::XMLException&) {
      return false;
    } catch (...) {
      return false;
    }
  }();
  return started;
}
