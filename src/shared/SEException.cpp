/*
 * Structured faults are turned into C++ exceptions on threads that call installSETranslator. On a
 * fault, seTranslator writes a crash dump unless the test switch is on. It then copies the fault's
 * record and context into a CSE, unblocks the fault signal and throws the copy. GetReport formats
 * that record as text.
 */
#include "SEException.h"

#include <atomic>
#include <cstdint>

#include "CrashHandler.h"

namespace {
std::atomic<bool> faultsThrow{false};
}

CString CSE::GetReport() const {
    CString report = FormatString(
        u"\nSEH report:\n Exception Code:\t\t0x%x\n Exception Flags:\t\t0x%x\n Exception Address:\t0x%x\n Number "
        u"Parameters:\t0x%x\n\n Extened Info: \n",
        record.ExceptionCode, record.ExceptionFlags, reinterpret_cast<uintptr_t>(record.ExceptionAddress),
        record.NumberParameters);
    // The loop stops at EXCEPTION_MAXIMUM_PARAMETERS so that a larger NumberParameters cannot
    // index past the ExceptionInformation array.
    for (DWORD i = 0; i < record.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        report.AppendFormat(u"\t0x%x\n", record.ExceptionInformation[i]);
    return report;
}

void installSETranslator() {
    // The dump writer is loaded before the translator is installed, so a fault that arrives right
    // after installation can already write a dump.
    loadMiniDumpWriteDump();
    _set_se_translator(&seTranslator);
}

void seTranslator(unsigned /*code*/, EXCEPTION_POINTERS* pointers) {
    if (!faultsThrow.load()) writeCrashDump(pointers);
    CSE fault(*pointers->ExceptionRecord, *pointers->ContextRecord);
    platform::unblockFaultSignal(pointers);
    throw fault;
}

void setFaultsThrowForTesting(bool on) { faultsThrow.store(on); }
