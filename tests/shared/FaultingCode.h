/*
 * Declares a volatile read and a volatile write through a caller-given address.
 */
#pragma once
int readThrough(const volatile int* address);
void writeThrough(volatile int* address);
