/*
 * Parses and writes XML through the shared loader's parser and serializer, holding xmlMutex() for
 * each operation. Files are read whole into memory and parsed from that buffer, as are strings and
 * byte buffers. Every parse clears the shared error handler first, fails if it recorded anything,
 * and strips whitespace-only text nodes from the result. Documents come back as DocumentPtr, whose
 * deleter releases them under the same mutex. Writing serialises to a memory buffer and then
 * replaces the target file through a temporary file and a rename.
 */
#include "XmlDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "DOMImplementationLoader.h"
#include "platform/errors/LastError.h"
#include "shared/ApiErrorText.h"
#include "shared/EasyException.h"

using namespace xercesc;

// Takes the mutex because releasing a document works on the library's shared state. A null
// pointer, such as one from a failed parse, is skipped.
void XML::XDOMDeleterT::operator()(DOMDocument* document) const {
    std::lock_guard lock(xml::xmlMutex());
    if (document) document->release();
}

namespace xml {
namespace {

// Stands as the system id of in-memory sources, so error locations show it instead of a file path.
constexpr char16_t kStringSystemId[] = u"xmlstr";

CEasyException systemError(const CString& detail) {
    return CEasyException(u"ErrSystem", detail, true);
}

// The deleter is built from the loader, which ties each document to the loader that made it.
DocumentPtr adopt(const std::shared_ptr<DOMImplementationLoader>& loader, DOMDocument* document) {
    return DocumentPtr(document, XML::XDOMDeleterT{loader});
}

// A null pointer counts as whitespace-only; only space, tab, CR and LF are blanks.
bool isWhitespaceOnly(const XMLCh* text) {
    for (; text && *text; ++text) {
        if (*text != u' ' && *text != u'\t' && *text != u'\r' && *text != u'\n') return false;
    }
    return true;
}

// Without a grammar the parser keeps the white space between elements as
// text nodes; nothing in the program wants them. Iterative, so that deeply
// nested input cannot exhaust the stack here.
void removeWhitespaceText(DOMDocument* document) {
    // Pre-order walk in which the next node is found before the current one may be removed, so
    // removal never loses the position. Example: for <a>, a blank, <b/>, a blank and </a>, the
    // walk visits a, notes b, removes the first blank, visits b, removes the second blank, then
    // climbs past a and stops.
    DOMNode* node = document->getFirstChild();
    while (node) {
        DOMNode* next = node->getFirstChild();
        if (!next) {
            for (DOMNode* up = node; up && up != document; up = up->getParentNode()) {
                if ((next = up->getNextSibling())) break;
            }
        }
        if (node->getNodeType() == DOMNode::TEXT_NODE && isWhitespaceOnly(node->getNodeValue())) {
            node->getParentNode()->removeChild(node)->release();
        }
        node = next;
    }
}

DocumentPtr parseSource(const std::shared_ptr<DOMImplementationLoader>& loader, InputSource& source) {
    DOMImplementationLoader::ErrorHandler& errors = loader->errorHandler();
    // The handler is shared by every parse and write, so earlier failures must be cleared first.
    errors.clear();
    // false: the wrapper does not take ownership of the source, which lives on the caller's stack.
    Wrapper4InputSource input(&source, false);
    DocumentPtr document;
    try {
        document = adopt(loader, loader->parser()->parse(&input));
    } catch (const XMLException& e) {
        throw systemError(CString(e.getMessage()));
    } catch (const DOMException& e) {
        throw systemError(CString(e.getMessage()));
    } catch (const SAXException& e) {
        throw systemError(CString(e.getMessage()));
    } catch (const OutOfMemoryException&) {
        throw systemError(u"Out of memory");
    }
    // A recorded error wins over a null document, so the message names the actual cause.
    if (errors.failed()) throw systemError(u"Error in xml file: " + errors.message());
    if (!document) throw systemError(u"Error in xml file: no document");
    removeWhitespaceText(document.get());
    return document;
}

DocumentPtr parseBytes(const std::string& bytes, const CString& systemId, const char16_t* encoding) {
    // Held across instance() and the parse, so no other thread can use or release the parser
    // meanwhile.
    std::lock_guard lock(xmlMutex());
    // The loader first: it initialises the library that the source needs.
    const std::shared_ptr<DOMImplementationLoader> loader = DOMImplementationLoader::instance();
    // false: the buffer is not copied, so bytes must outlive the parse, which it does here.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), systemId.GetString(), false);
    if (encoding) source.setEncoding(encoding);
    return parseSource(loader, source);
}

// The whole file, or false with the last error set.
bool readWholeFile(const CString& path, std::string& bytes) {
    // Reads in 64 KiB chunks and retries a read interrupted by a signal. A directory is rejected
    // with EISDIR, because opening one can succeed.
    const int fd = open(path.toUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        platform::setLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) errno = EISDIR, ok = false;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    if (!ok) platform::setLastErrorFromErrno(errno);
    close(fd);
    return ok;
}

bool writeAll(int fd, const XMLByte* data, XMLSize_t size) {
    while (size > 0) {
        // Loops over partial writes; a zero-byte write counts as failure so the loop cannot spin.
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<XMLSize_t>(n);
    }
    return true;
}

// Through a temporary file beside the target and a rename, so that a failed
// write never leaves a truncated document under the real name.
bool replaceFile(const CString& path, const XMLByte* data, XMLSize_t size) {
    // mkstemp creates the temporary file beside the target, so the rename stays on the same
    // filesystem. fsync runs before the rename, a failed close also counts as failure, and on any
    // failure the temporary file is removed.
    std::string temp = path.toUtf8() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.toUtf8().c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

void initialize() {
    std::lock_guard lock(xmlMutex());
    try {
        // Separate from the loader's own initialisation, and run under the same mutex.
        XMLPlatformUtils::Initialize("en_US");
    } catch (const XMLException& e) {
        throw systemError(CString(e.getMessage()));
    }
}

// The new document is adopted like a parsed one, so it is released under the mutex through the
// same deleter.
DocumentPtr createDocument() {
    std::lock_guard lock(xmlMutex());
    const std::shared_ptr<DOMImplementationLoader> loader = DOMImplementationLoader::instance();
    return adopt(loader, loader->implementation()->createDocument());
}

DocumentPtr parseFile(const CString& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        CString reason = getApiErrorText(GetLastError());
        // The API error text may end in a line break, which would otherwise split the message.
        reason.TrimRight(u"\r\n");
        throw systemError(u"Error in xml file: unable to open primary document entity '" + path + u"': " + reason);
    }
    return parseBytes(bytes, path, nullptr);
}

DocumentPtr parseString(const CString& text) {
    // The bytes are UTF-8 whatever the text's own declaration says (a text
    // written by writeString declares UTF-16).
    return parseBytes(text.toUtf8(), kStringSystemId, u"UTF-8");
}

DocumentPtr parseBuffer(const std::string& bytes) {
    // The bytes are read as UTF-16 whatever the buffer's own declaration says.
    return parseBytes(bytes, kStringSystemId, u"UTF-16");
}

void writeFile(const DocumentPtr& document, const CString& path) {
    std::lock_guard lock(xmlMutex());
    try {
        const std::shared_ptr<DOMImplementationLoader> loader = DOMImplementationLoader::instance();
        loader->errorHandler().clear();
        MemBufFormatTarget target;
        DOMLSOutput* output = loader->implementation()->createLSOutput();
        output->setByteStream(&target);
        // A null document is never passed to the writer and ends as a failure.
        const bool written = document && loader->writer()->write(document.get(), output);
        output->release();
        // The file is replaced only once serialisation fully succeeded. Our own exceptions pass
        // unchanged, while anything else becomes the same write failure.
        if (!written || loader->errorHandler().failed() || !replaceFile(path, target.getRawBuffer(), target.getLen())) {
            throw systemError(u"Failed to write XML file");
        }
    } catch (const CEasyException&) {
        throw;
    } catch (...) {
        throw systemError(u"Failed to write XML file");
    }
}

namespace {

CString writeNode(const DOMNode* node) {
    std::lock_guard lock(xmlMutex());
    try {
        const std::shared_ptr<DOMImplementationLoader> loader = DOMImplementationLoader::instance();
        loader->errorHandler().clear();
        // The returned string is owned by the caller and is released on both the failure and the
        // success path.
        XMLCh* text = node ? loader->writer()->writeToString(node) : nullptr;
        if (!text || loader->errorHandler().failed()) {
            XMLString::release(&text, XMLPlatformUtils::fgMemoryManager);
            throw systemError(u"Failed to write string");
        }
        CString result(text);
        XMLString::release(&text, XMLPlatformUtils::fgMemoryManager);
        return result;
    } catch (const CEasyException&) {
        throw;
    } catch (...) {
        throw systemError(u"Failed to write string");
    }
}

}  // namespace

CString writeString(const DocumentPtr& document) {
    return writeNode(document.get());
}

CString writeString(const DOMElement* element) {
    return writeNode(element);
}

}  // namespace xml
