// Built with -fnon-call-exceptions, so that a fault here can be thrown as a
// CSE and caught by the caller.
#include "FaultingCode.h"

int readThrough(const volatile int* address) { return *address; }

void writeThrough(volatile int* address) { *address = 1; }
