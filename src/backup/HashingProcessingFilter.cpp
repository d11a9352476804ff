/*
 * Compiles the stage once for each of its three digests, which the header declares extern.
 */
#include "HashingProcessingFilter.h"

template class HashingProcessingFilter<CryptoPP::Adler32>;
template class HashingProcessingFilter<CryptoPP::CRC32>;
template class HashingProcessingFilter<CryptoPP::Weak1::MD5>;
