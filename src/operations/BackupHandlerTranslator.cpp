/*
 * Forwards each of the four sink events to the inner sink when there is one and drops it
 * otherwise, so a derived translator can override single events and let the rest pass through.
 */
#include "BackupHandlerTranslator.h"

namespace Activity {

void BackupHandlerTranslator::onProgress(const CString& text, ULONGLONG done, ULONGLONG total) {
    if (m_pInner) m_pInner->onProgress(text, done, total);
}

void BackupHandlerTranslator::onStatus(const CString& text) {
    if (m_pInner) m_pInner->onStatus(text);
}

void BackupHandlerTranslator::onFinished(AbstractOperation* operation) {
    if (m_pInner) m_pInner->onFinished(operation);
}

void BackupHandlerTranslator::runSync(Functor* functor) {
    if (m_pInner) m_pInner->runSync(functor);
}

}  // namespace Activity
