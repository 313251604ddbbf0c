#pragma once

// What XmlStreamWriter asks while it copies a document: which elements to
// refuse, which element's content to replace by a text, and which element to
// append before an element closes. Names, local names and namespace names are
// UTF-16 and valid only during the call; an element in no namespace has an
// empty namespace name.

class XmlStreamEditor {
 public:
  enum class Action {
    Copy,         // the element and its content as they are
    ReplaceText,  // the element with getText() as its only content
    Refuse,       // the document is not to be written at all
  };

  virtual ~XmlStreamEditor() = default;

  // Called before each copy begins, so that one editor serves many.
  virtual void startDocument() = 0;

  // Called at every start tag; `depth` is 1 for the root.
  virtual Action startElement(const char16_t* qualifiedName, const char16_t* localName,
                              const char16_t* namespaceName, unsigned depth) = 0;
  // Called before the element at `depth` closes, after its content: the name
  // of a child element (in no namespace) to append there, holding getText(),
  // or null.
  virtual const char* getAppendedChild(unsigned depth) = 0;
  // The text that ReplaceText and an appended child hold; local code page.
  virtual const char* getText() = 0;
};
