#pragma once
// Loading and saving XML documents. Every failure is a CEasyException with
// the key "ErrSystem" and the reason as its detail; a failed parse never
// hands out a partial document.
#include <memory>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>

#include "platform/text/CString.h"

class DOMImplementationLoader;

namespace XML {

// Releases a document with its last handle. It keeps the parser library alive
// until then, so a handle stays valid across DOMImplementationLoader::release.
struct XDOMDeleterT {
    std::shared_ptr<DOMImplementationLoader> loader;
    void operator()(xercesc::DOMDocument* document) const;
};

}  // namespace XML

namespace xml {

using DocumentPtr = std::shared_ptr<xercesc::DOMDocument>;

// Initialises the parser library (locale "en_US") once at start-up.
void initialize();

DocumentPtr createDocument();
DocumentPtr parseFile(const CString& path);
// The text is handed to the parser as UTF-8, the system's narrow encoding.
DocumentPtr parseString(const CString& text);
// Bytes of UTF-16 text (little-endian unless a byte-order mark says otherwise).
DocumentPtr parseBuffer(const std::string& bytes);

// Replaces the file as a whole: the old content stays until the new one is
// complete on disk.
void writeFile(const DocumentPtr& document, const CString& path);
CString writeString(const DocumentPtr& document);
// One element and what it holds, without an XML declaration.
CString writeString(const xercesc::DOMElement* element);

}  // namespace xml
