/*
 * Owns the process-wide parser, serializer and error handler, created once and shared through a
 * shared_ptr singleton guarded by xmlMutex(). instance() builds the loader on first use: it
 * initialises the parser library and sets the parser so that no external DTD or schema is loaded
 * and entity expansion is capped. The destructor releases parser and writer and terminates the
 * library. release() first sets the closed flag, waits until profileSaveThreads() reaches zero,
 * and only then drops the singleton. The loader itself is destroyed when its last outstanding
 * holder lets go.
 */
#include "DOMImplementationLoader.h"

#include <chrono>
#include <thread>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "shared/EasyException.h"
#include "shared/Trace.h"

using namespace xercesc;

namespace xml {
namespace {

// Starts set, so isClosed() stays true until a loader has finished construction.
std::atomic<bool> closed{true};
std::shared_ptr<DOMImplementationLoader> singleton;

// Far above what any of the program's own documents use, far below what an
// entity bomb needs.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// Skips a parameter the configuration reports it cannot take, so an unsupported option keeps its
// default instead of making setParameter fail.
void setIfPossible(DOMConfiguration* config, const XMLCh* name, bool value) {
    if (config->canSetParameter(name, value)) config->setParameter(name, value);
}

}  // namespace

std::recursive_mutex& xmlMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool isClosed() { return closed.load(); }

std::atomic<int>& profileSaveThreads() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace xml

// Every diagnostic is traced, but only the first message is kept until clear(). Returning false
// asks the library to stop the current parse or write.
bool DOMImplementationLoader::ErrorHandler::handleError(const DOMError& error) {
    std::lock_guard lock(xml::xmlMutex());
    const DOMLocator* where = error.getLocation();
    trace(u"%s, line %i, char %i", CString(where ? where->getURI() : nullptr),
          static_cast<int>(where ? where->getLineNumber() : 0), static_cast<int>(where ? where->getColumnNumber() : 0));
    trace(u"Message: %s", CString(error.getMessage()));
    if (!failed_) {
        failed_ = true;
        message_ = CString(error.getMessage());
    }
    return false;
}

void DOMImplementationLoader::ErrorHandler::clear() {
    failed_ = false;
    message_.Empty();
}

DOMImplementationLoader::DOMImplementationLoader() {
    try {
        XMLPlatformUtils::Initialize();
    } catch (const XMLException& e) {
        throw CEasyException(u"ErrSystem", CString(e.getMessage()), true);
    }
    // The "LS" feature gives an implementation that can create the load-and-save parser and
    // serializer used below.
    implementation_ = DOMImplementationRegistry::getDOMImplementation(u"LS");
    parser_ = implementation_->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
    DOMConfiguration* config = parser_->getDomConfig();
    xml::setIfPossible(config, XMLUni::fgDOMElementContentWhitespace, false);
    xml::setIfPossible(config, XMLUni::fgDOMValidate, false);
    xml::setIfPossible(config, XMLUni::fgSAX2CoreValidation, false);
    config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&errorHandler_));
    // Documents also come from shares, FTP servers and discs: nothing outside
    // the document is ever loaded, and entity expansion is bounded.
    xml::setIfPossible(config, XMLUni::fgXercesLoadExternalDTD, false);
    xml::setIfPossible(config, XMLUni::fgXercesDisableDefaultEntityResolution, true);
    xml::setIfPossible(config, XMLUni::fgXercesSchema, false);
    xml::setIfPossible(config, XMLUni::fgXercesLoadSchema, false);
    securityManager_.setEntityExpansionLimit(xml::kEntityExpansionLimit);
    config->setParameter(XMLUni::fgXercesSecurityManager, static_cast<void*>(&securityManager_));
    // Every document handed out is released with its last handle.
    config->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);

    writer_ = implementation_->createLSSerializer();
    writer_->getDomConfig()->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&errorHandler_));
    // Cleared only after parser, writer and security settings are all in place.
    xml::closed.store(false);
}

DOMImplementationLoader::~DOMImplementationLoader() {
    std::lock_guard lock(xml::xmlMutex());
    xml::closed.store(true);
    parser_->release();
    writer_->release();
    // Terminated only after parser and writer, which belong to the library, have been released.
    XMLPlatformUtils::Terminate();
}

std::shared_ptr<DOMImplementationLoader> DOMImplementationLoader::instance() {
    std::lock_guard lock(xml::xmlMutex());
    // This also builds a fresh loader after release(), and its constructor clears the closed flag
    // again.
    if (!xml::singleton) xml::singleton.reset(new DOMImplementationLoader());
    return xml::singleton;
}

void DOMImplementationLoader::release() {
    {
        std::lock_guard lock(xml::xmlMutex());
        if (!xml::singleton) return;
        xml::closed.store(true);
    }
    // Not under the lock, and with the loader still in place: a save thread
    // may need both to finish the save it is in.
    while (xml::profileSaveThreads().load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Declared before the guard, so it is destroyed after the lock is let go. If it holds the last
    // reference, the destructor then runs and takes the lock itself.
    std::shared_ptr<DOMImplementationLoader> last;
    std::lock_guard lock(xml::xmlMutex());
    last.swap(xml::singleton);
}
