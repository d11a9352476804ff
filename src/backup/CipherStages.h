#pragma once
// The pipeline stages of the three password cipher methods. Each enciphers
// or deciphers one message per stream, keyed with the password's UTF-16LE
// bytes. Deciphering throws CryptoPP::WrongPassphraseErr for a wrong password
// and CryptoPP::DamagedDataErr for damaged data.
#include "BufferedTransformProcessingFilter.h"
#include "platform/text/CString.h"

class DESEncrypt : public BufferedTransformProcessingFilter {
public:
    explicit DESEncrypt(const CString& password);
};

class DESDecrypt : public BufferedTransformProcessingFilter {
public:
    explicit DESDecrypt(const CString& password);
};

class AESEncrypt : public BufferedTransformProcessingFilter {
public:
    explicit AESEncrypt(const CString& password);
};

class AESDecrypt : public BufferedTransformProcessingFilter {
public:
    explicit AESDecrypt(const CString& password);
};

class FastAESEncrypt : public BufferedTransformProcessingFilter {
public:
    explicit FastAESEncrypt(const CString& password);
};

class FastAESDecrypt : public BufferedTransformProcessingFilter {
public:
    explicit FastAESDecrypt(const CString& password);
};
