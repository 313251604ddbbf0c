// The namespace declarations in force where the serializer writes: the
// nearest level that binds a prefix decides, a prefix mapped to nothing is
// passed over, and a level goes with its element.

#include "xml/XmlNamespaceScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row: setUp builds the levels on an empty scope, then the three questions are asked once. The
// last expectation does not depend on the row's prefix, since isDefaultDeclared takes none.
struct Case {
  const char* name;
  std::function<void(XmlNamespaceScope&)> setUp;
  const char16_t* prefix;
  const char16_t* uri;
  bool inScope;
  bool declaredHere;
  bool defaultDeclared;
};

TEST(XmlNamespaceScopeTest, AnswersFromTheNearestDeclaration) {
  const Case cases[] = {
      {"nothing declared", [](XmlNamespaceScope& scope) { scope.pushLevel(); }, u"p", u"urn:a",
       false, false, false},
      {"declared here",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
       },
       u"p", u"urn:a", true, true, false},
      {"declared to another namespace",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         // isDeclaredHere looks at the prefix alone, so it is true even though the namespace asked
         // about is another one.
         scope.declare(u"p", u"urn:a");
       },
       u"p", u"urn:b", false, true, false},
      {"another prefix declared",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"q", u"urn:a");
       },
       u"p", u"urn:a", false, false, false},
      {"declared outside",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
         // The empty inner level inherits p, so it is in scope, but only the innermost level
         // counts as "here".
         scope.pushLevel();
       },
       u"p", u"urn:a", true, false, false},
      {"rebound inside",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
         scope.pushLevel();
         // The nearest binding hides the outer one: urn:a is no longer in scope under p although
         // the outer level still holds it.
         scope.declare(u"p", u"urn:b");
       },
       u"p", u"urn:a", false, true, false},
      {"rebound inside, then closed",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
         scope.pushLevel();
         scope.declare(u"p", u"urn:b");
         // Closing the inner level uncovers the outer binding and makes the outer level the
         // innermost, so p counts as declared here again.
         scope.popLevel();
       },
       u"p", u"urn:a", true, true, false},
      {"mapped to nothing inside",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
         scope.pushLevel();
         // The two questions part ways on a null mapping: isInScope passes over it and finds urn:a
         // outside, while isDeclaredHere counts it as a declaration.
         scope.declare(u"p", nullptr);
       },
       u"p", u"urn:a", true, true, false},
      {"declared twice in one level",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
         // Within one level the later declaration wins, so p means urn:b.
         scope.declare(u"p", u"urn:b");
       },
       u"p", u"urn:b", true, true, false},
      {"mapped to nothing after a declaration in one level",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"p", u"urn:a");
         // In the same level the null replaces urn:a instead of being passed over to reach it, and
         // there is no outer level to fall back on.
         scope.declare(u"p", nullptr);
       },
       u"p", u"urn:a", false, true, false},
      {"default namespace",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         // Null and the empty string both stand for the default prefix. This row declares with
         // null and asks with the empty string; the next does the reverse.
         scope.declare(nullptr, u"urn:d");
       },
       u"", u"urn:d", true, true, true},
      {"default namespace, asked with null",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"", u"urn:d");
       },
       nullptr, u"urn:d", true, true, true},
      {"default namespace outside",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"", u"urn:d");
         scope.pushLevel();
         // The inner level declares only p, so the default is not declared here, yet
         // isDefaultDeclared still finds it in the outer level.
         scope.declare(u"p", u"urn:a");
       },
       u"", u"urn:d", true, false, true},
      {"default namespace mapped to nothing",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         // A null mapping does not match even when null is the namespace asked for, and it does
         // not make the default count as declared.
         scope.declare(u"", nullptr);
       },
       u"", nullptr, false, true, false},
      {"default namespace mapped to nothing inside",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"", u"urn:d");
         scope.pushLevel();
         // The null is passed over for isDefaultDeclared too, which still answers from the outer
         // urn:d.
         scope.declare(u"", nullptr);
       },
       u"", u"urn:d", true, true, true},
      {"an empty namespace name equals null",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         // Unlike null, an empty name is a real binding, and asking with null matches it.
         scope.declare(u"p", u"");
       },
       u"p", nullptr, true, true, false},
      {"cleared",
       [](XmlNamespaceScope& scope) {
         scope.pushLevel();
         scope.declare(u"", u"urn:d");
         scope.declare(u"p", u"urn:a");
         scope.clear();
         // This new level must find nothing outside it. Had clear left the old level in place, p
         // and the default namespace would still be found there.
         scope.pushLevel();
       },
       u"p", u"urn:a", false, false, false},
  };
  for (const Case& testCase : cases) {
    // A scope for each row, so that no level left open by one setUp reaches the next.
    XmlNamespaceScope scope;
    testCase.setUp(scope);
    EXPECT_EQ(scope.isInScope(testCase.prefix, testCase.uri), testCase.inScope) << testCase.name;
    EXPECT_EQ(scope.isDeclaredHere(testCase.prefix), testCase.declaredHere) << testCase.name;
    EXPECT_EQ(scope.isDefaultDeclared(), testCase.defaultDeclared) << testCase.name;
  }
}

}  // namespace
