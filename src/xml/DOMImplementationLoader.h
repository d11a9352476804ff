#pragma once
// The one parser and the one writer that every XML document of the program
// goes through. Both are shared by all threads, so every use holds xmlMutex().
#include <atomic>
#include <memory>
#include <mutex>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include "platform/text/CString.h"

namespace xml {

// Held for the whole of every parse, write, document release and for the
// loader's creation and release. Recursive: operations call instance() while
// holding it.
std::recursive_mutex& xmlMutex();

// Set until the loader exists and again once it is released; the profile
// save loop stops when it sees it set.
bool isClosed();

// Running profile-save threads. The save loop counts itself in and out here;
// releasing the loader waits until none is left.
std::atomic<int>& profileSaveThreads();

}  // namespace xml

class DOMImplementationLoader {
public:
    // Records the first diagnostic of a parse or write. The parser library
    // swallows exceptions thrown from this callback, so it stops the parse
    // instead and the caller throws once the parser has returned.
    class ErrorHandler : public xercesc::DOMErrorHandler {
    public:
        bool handleError(const xercesc::DOMError& error) override;
        void clear();
        bool failed() const { return failed_; }
        const CString& message() const { return message_; }

    private:
        bool failed_ = false;
        CString message_;
    };

    ~DOMImplementationLoader();
    DOMImplementationLoader(const DOMImplementationLoader&) = delete;
    DOMImplementationLoader& operator=(const DOMImplementationLoader&) = delete;

    // Creates the loader on first use.
    static std::shared_ptr<DOMImplementationLoader> instance();
    // Marks XML as closed, waits (polling every 50 ms) until no profile-save
    // thread runs, then drops the singleton. The parser is released with the
    // last holder: documents handed out keep their loader alive.
    static void release();

    xercesc::DOMImplementation* implementation() const { return implementation_; }
    xercesc::DOMLSParser* parser() const { return parser_; }
    xercesc::DOMLSSerializer* writer() const { return writer_; }
    ErrorHandler& errorHandler() { return errorHandler_; }

private:
    DOMImplementationLoader();

    xercesc::DOMImplementation* implementation_ = nullptr;
    xercesc::DOMLSParser* parser_ = nullptr;
    xercesc::DOMLSSerializer* writer_ = nullptr;
    ErrorHandler errorHandler_;
    xercesc::SecurityManager securityManager_;
};
