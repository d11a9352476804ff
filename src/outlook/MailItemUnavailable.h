#pragma once
// The mail items can already be stored, read and walked for their chunks;
// scanning, backing up and restoring them needs the mail stores, which this
// build cannot reach yet. Those calls fail with this error rather than
// pretending that nothing changed or that something was restored.
#include <stdexcept>
#include <string>

[[noreturn]] inline void throwMailItemUnavailable(const char* operation) {
    throw std::runtime_error(std::string("[ ") + operation + " ] mail stores are not available");
}
