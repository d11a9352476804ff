#pragma once
// Hardware faults on threads that install the translator. In the program a
// fault writes a crash report and ends the process (the crash handler); only
// with the test switch does it become a thrown CSE, since throwing out of a
// signal handler is sound only where the faulting code was built with
// -fnon-call-exceptions.
#include "platform/errors/StructuredException.h"
#include "platform/text/CString.h"

class CSE {
public:
    CSE(const EXCEPTION_RECORD& faultRecord, const CONTEXT& faultContext)
        : record(faultRecord), context(faultContext) {}

    // "SEH report:" with the code, flags, address, parameter count and each
    // parameter, in lower-case hexadecimal.
    CString GetReport() const;

    EXCEPTION_RECORD record;
    CONTEXT context;
};

// Makes seTranslator the calling thread's translator; every thread procedure
// calls it first. Also prepares the crash report writer.
void installSETranslator();

void seTranslator(unsigned code, EXCEPTION_POINTERS* pointers);

// Test switch: faults on threads with the translator are thrown as CSE.
void setFaultsThrowForTesting(bool on);
