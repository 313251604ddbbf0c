#pragma once

// The namespace declarations the library's serializer has written so far on
// the way from the root to the element it writes: one level for each element
// that declared something, innermost last, each with the prefixes it maps. A
// prefix may map to nothing (a null namespace name), which the serializer
// counts as not declared at that level. XmlStreamWriter decides from it
// which xmlns attributes a start tag needs, as the serializer does.

#include <xercesc/util/XercesDefs.hpp>

#include <string>
#include <vector>

class XmlNamespaceScope {
 public:
  XmlNamespaceScope() = default;

  // Forgets every level.
  void clear() { levels_.clear(); }
  // Opens the level of the element being written; declare() writes into it.
  void pushLevel() { levels_.emplace_back(); }
  // Closes the innermost level.
  void popLevel() { levels_.pop_back(); }

  // Maps `prefix` (null or empty: the default namespace) to `uri` (null:
  // nothing) in the innermost level, which must be open, replacing what that
  // level mapped it to.
  void declare(const XMLCh* prefix, const XMLCh* uri);
  // True when the innermost level, which must be open, maps `prefix`.
  bool isDeclaredHere(const XMLCh* prefix) const;
  // True when the nearest level that maps `prefix` to a namespace maps it to
  // `uri`; false when none does. Null and empty texts are equal.
  bool isInScope(const XMLCh* prefix, const XMLCh* uri) const;
  // True when some level maps the default namespace to a namespace.
  bool isDefaultDeclared() const;

 private:
  struct Binding {
    std::u16string prefix;
    std::u16string uri;
    bool bound = false;  // false: the prefix maps to nothing (a null URI)
  };

  Binding* findHere(const XMLCh* prefix);

  std::vector<std::vector<Binding>> levels_;
};
