/*
 * Tracks which namespace prefixes are mapped at each open level. declare() and isDeclaredHere()
 * work on the innermost level alone, while isInScope() and isDefaultDeclared() search from the
 * innermost level outwards. Prefixes are compared with null and empty as equal, so both name the
 * default namespace.
 */
#include "xml/XmlNamespaceScope.h"

#include <xercesc/util/XMLString.hpp>

namespace {

// XMLString::equals: null and empty are equal.
bool sameText(const XMLCh* left, const XMLCh* right) {
  return xercesc::XMLString::equals(left, right);
}

}  // namespace

void XmlNamespaceScope::declare(const XMLCh* prefix, const XMLCh* uri) {
  Binding* binding = findHere(prefix);
  if (binding == nullptr) {
    levels_.back().push_back({});
    binding = &levels_.back().back();
    binding->prefix = prefix != nullptr ? prefix : u"";
  }
  // A null and an empty URI are both stored as empty text, so this flag is what tells them apart.
  binding->bound = uri != nullptr;
  binding->uri = uri != nullptr ? uri : u"";
}

bool XmlNamespaceScope::isDeclaredHere(const XMLCh* prefix) const {
  for (const Binding& binding : levels_.back()) {
    if (sameText(binding.prefix.c_str(), prefix)) return true;
  }
  return false;
}

bool XmlNamespaceScope::isInScope(const XMLCh* prefix, const XMLCh* uri) const {
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    for (const Binding& binding : *level) {
      // Unbound entries are passed over, so an outer level's namespace still counts; the first
      // bound one decides.
      if (binding.bound && sameText(binding.prefix.c_str(), prefix)) {
        return sameText(binding.uri.c_str(), uri);
      }
    }
  }
  return false;
}

bool XmlNamespaceScope::isDefaultDeclared() const {
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    for (const Binding& binding : *level) {
      if (binding.prefix.empty() && binding.bound) return true;
    }
  }
  return false;
}

XmlNamespaceScope::Binding* XmlNamespaceScope::findHere(const XMLCh* prefix) {
  for (Binding& binding : levels_.back()) {
    if (sameText(binding.prefix.c_str(), prefix)) return &binding;
  }
  return nullptr;
}
