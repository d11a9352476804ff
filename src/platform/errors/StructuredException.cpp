/*
 * Turns fatal POSIX signals into Windows-style exception records. Setting a translator or a filter
 * gives the calling thread an alternate stack and, once per process, installs one handler for the
 * five fatal signals. On a fault the handler builds an EXCEPTION_RECORD and a CONTEXT from the
 * siginfo and the ucontext. It offers them first to the thread's translator, then to the
 * process-wide filter, and otherwise lets the signal take its default action.
 */
#include "platform/errors/StructuredException.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/process/Process.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The size mapped for each thread's alternate stack; a stack the thread already has is kept when
// it is at least kMinAltStackSize.
constexpr size_t kAltStackSize = 64 * 1024;
constexpr size_t kMinAltStackSize = 32 * 1024;

// Read by the handler on the faulting thread itself, so a translator set on one thread never sees
// another thread's faults.
thread_local _se_translator_function threadTranslator = nullptr;
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> processFilter{nullptr};

// Frees the thread's alternate stack when the thread ends.
struct AltStack {
    void* base = nullptr;
    ~AltStack() {
        if (!base) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, kAltStackSize);
    }
};
thread_local AltStack altStack;

void fillRecord(int sig, const siginfo_t* info, EXCEPTION_RECORD& record) {
    switch (sig) {
        case SIGSEGV: record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION; break;
        case SIGBUS:
            // BUS_ADRALN is an unaligned access; any other bus error, such as touching a page of a
            // mapped file beyond its end, becomes an in-page error.
            record.ExceptionCode = info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
            break;
        case SIGILL:
            record.ExceptionCode = (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
                                       ? EXCEPTION_PRIV_INSTRUCTION
                                       : EXCEPTION_ILLEGAL_INSTRUCTION;
            break;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO; break;
                case FPE_INTOVF: record.ExceptionCode = EXCEPTION_INT_OVERFLOW; break;
                case FPE_FLTDIV: record.ExceptionCode = EXCEPTION_FLT_DIVIDE_BY_ZERO; break;
                case FPE_FLTOVF: record.ExceptionCode = EXCEPTION_FLT_OVERFLOW; break;
                case FPE_FLTUND: record.ExceptionCode = EXCEPTION_FLT_UNDERFLOW; break;
                case FPE_FLTRES: record.ExceptionCode = EXCEPTION_FLT_INEXACT_RESULT; break;
                case FPE_FLTSUB: record.ExceptionCode = EXCEPTION_ARRAY_BOUNDS_EXCEEDED; break;
                default: record.ExceptionCode = EXCEPTION_FLT_INVALID_OPERATION; break;
            }
            break;
        default: record.ExceptionCode = STATUS_FATAL_APP_EXIT; break;
    }
}

// Registers are copied only on x86-64; elsewhere the CONTEXT keeps its zero defaults, so Rip and
// ErrorCode read as 0 later.
void fillContext(int sig, const siginfo_t* info, const void* uc, CONTEXT& context) {
    context.Signal = sig;
    context.SignalCode = info->si_code;
#if defined(__x86_64__)
    const greg_t* g = static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs;
    context.Rax = static_cast<DWORD64>(g[REG_RAX]), context.Rcx = static_cast<DWORD64>(g[REG_RCX]);
    context.Rdx = static_cast<DWORD64>(g[REG_RDX]), context.Rbx = static_cast<DWORD64>(g[REG_RBX]);
    context.Rsp = static_cast<DWORD64>(g[REG_RSP]), context.Rbp = static_cast<DWORD64>(g[REG_RBP]);
    context.Rsi = static_cast<DWORD64>(g[REG_RSI]), context.Rdi = static_cast<DWORD64>(g[REG_RDI]);
    context.R8 = static_cast<DWORD64>(g[REG_R8]), context.R9 = static_cast<DWORD64>(g[REG_R9]);
    context.R10 = static_cast<DWORD64>(g[REG_R10]), context.R11 = static_cast<DWORD64>(g[REG_R11]);
    context.R12 = static_cast<DWORD64>(g[REG_R12]), context.R13 = static_cast<DWORD64>(g[REG_R13]);
    context.R14 = static_cast<DWORD64>(g[REG_R14]), context.R15 = static_cast<DWORD64>(g[REG_R15]);
    context.Rip = static_cast<DWORD64>(g[REG_RIP]);
    context.EFlags = static_cast<DWORD>(g[REG_EFL]);
    context.ErrorCode = static_cast<DWORD64>(g[REG_ERR]);
    context.TrapNumber = static_cast<DWORD64>(g[REG_TRAPNO]);
#else
    (void)uc;
#endif
}

// Access violations and in-page errors carry what the access was (0 read,
// 1 write, 8 execute) and the address; the in-page error also its cause.
void fillParameters(const siginfo_t* info, const CONTEXT& context, EXCEPTION_RECORD& record) {
    // A positive si_code means the kernel raised the signal for a real fault; kill or raise give 0
    // or less, si_addr then carries no fault address, and 0 is recorded.
    const bool fromKernel = info->si_code > 0;
    // Bit 0x10 of the x86 page-fault error code marks an instruction fetch and bit 0x2 a write;
    // for example ErrorCode 0x6 gives kind 1 and 0x14 gives 8.
    const ULONG_PTR kind = (context.ErrorCode & 0x10) ? 8 : (context.ErrorCode & 0x2) ? 1 : 0;
    const auto address = reinterpret_cast<ULONG_PTR>(fromKernel ? info->si_addr : nullptr);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = kind;
        record.ExceptionInformation[1] = address;
    } else if (record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
        record.NumberParameters = 3;
        record.ExceptionInformation[0] = kind;
        record.ExceptionInformation[1] = address;
        record.ExceptionInformation[2] = STATUS_IO_DEVICE_ERROR;
    }
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
}

// Restores SIG_DFL and unblocks the signal, which the kernel blocks while its handler runs, so
// raise delivers it at once and the default action takes effect.
void takeDefaultAction(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void onFatalSignal(int sig, siginfo_t* info, void* uc) {
    // Saved first because the helpers and the callbacks may change the errno of the interrupted
    // code.
    const int savedErrno = errno;
    EXCEPTION_RECORD record;
    CONTEXT context;
    fillRecord(sig, info, record);
    fillContext(sig, info, uc, context);
    fillParameters(info, context, record);
    EXCEPTION_POINTERS pointers{&record, &context};
    // A translator that throws leaves here and never reaches the filter; one that returns passes
    // the fault on.
    if (const _se_translator_function translator = threadTranslator) translator(record.ExceptionCode, &pointers);
    if (const LPTOP_LEVEL_EXCEPTION_FILTER filter = processFilter.load()) {
        // Any other answer of the filter falls through to the default action.
        if (filter(&pointers) == EXCEPTION_EXECUTE_HANDLER) TerminateCurrentProcess(record.ExceptionCode);
    }
    takeDefaultAction(sig);
    errno = savedErrno;
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kFatalSignals) {
            struct sigaction action {};
            action.sa_sigaction = &onFatalSignal;
            // SA_ONSTACK runs the handler on the alternate stack when the faulting thread has one;
            // with an empty sa_mask only the signal itself is blocked during the handler.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(sig, &action, nullptr);
        }
    });
}

}  // namespace

// Returns the thread's previous translator so a caller can put it back.
_se_translator_function _set_se_translator(_se_translator_function translator) {
    platform::ensureAltSignalStack();
    installHandlers();
    const _se_translator_function previous = threadTranslator;
    threadTranslator = translator;
    return previous;
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    platform::ensureAltSignalStack();
    installHandlers();
    return processFilter.exchange(filter);
}

namespace platform {

void ensureAltSignalStack() {
    stack_t current{};
    // An enabled stack of at least kMinAltStackSize bytes is kept; a failing query or a smaller
    // stack leads to a new mapping that replaces it.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kMinAltStackSize)
        return;
    void* base = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // On a failed mapping or registration the thread keeps what it had and no error is reported.
    if (base == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = base;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(base, kAltStackSize);
        return;
    }
    // Recorded only after sigaltstack accepted it, so the thread-exit destructor unmaps just what
    // this thread installed.
    altStack.base = base;
}

void unblockFaultSignal(const EXCEPTION_POINTERS* pointers) {
    if (!pointers || !pointers->ContextRecord) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, pointers->ContextRecord->Signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace platform
