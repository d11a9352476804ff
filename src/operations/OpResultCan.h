#pragma once
// A sink that keeps the result of the operation it watches (a query's answer)
// and hands every event on to the caller's sink. The result is written on the
// worker thread at the end of the run; read it once the queue is idle.
#include <any>

#include "AbstractOperation.h"
#include "BackupHandlerTranslator.h"

namespace Activity {

template <class T>
class OpResultCan : public BackupHandlerTranslator {
public:
    explicit OpResultCan(IBackupHandlerEvents* inner = nullptr) : BackupHandlerTranslator(inner) {}

    // Keeps the result when it is a T (a failed query answers something
    // else, which leaves the kept value as it was), then forwards.
    void onFinished(AbstractOperation* operation) override {
        if (operation) {
            const std::any result = operation->getResult();
            if (const T* value = std::any_cast<T>(&result)) m_result = *value;
        }
        BackupHandlerTranslator::onFinished(operation);
    }

    const T& GetResult() const { return m_result; }

private:
    T m_result{};
};

}  // namespace Activity
