#pragma once
// The cipher stage for a method name. Names are compared case-sensitively;
// any name but "DES", "AES" and "FastAES" (the empty one too) means no
// encryption and gives null, which PipeMaker::add ignores.
#include <memory>

#include "ProcessingFilter.h"
#include "platform/text/CString.h"

std::unique_ptr<ProcessingFilter> createEncryptFilter(const CString& method, const CString& password);
std::unique_ptr<ProcessingFilter> createDecryptFilter(const CString& method, const CString& password);
