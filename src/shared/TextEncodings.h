#pragma once
// Texts turned into bytes and back: file-name-safe names, binary strings
// carried in wide strings, and the narrow strings of other libraries.
#include <string>

#include "platform/text/CString.h"

// The text's UTF-16LE bytes, two per code unit, no terminator.
std::string utf16LeBytes(const CString& text);

// The name's UTF-16LE bytes in Base32, five bits per character, most
// significant first, alphabet "abcdefghijkmnpqrstuvwxyz23456789", no padding,
// ":" before every 1001st, 2001st, ... character. Used for profile file names
// and per-user storage folders, so the text is binding.
CString encodeFileName(const CString& name);
// The reverse: either case is read, other characters are skipped, an odd
// last byte is dropped.
CString decodeFileName(const CString& text);

// A byte string as UTF-16 code units (little-endian pairs); an odd length
// first gets the three bytes 00 FE FF.
CString bytesToCString(const std::string& bytes);
// The text's UTF-16LE bytes with a trailing 00 FE FF removed.
std::string cstringToBytes(const CString& text);

// The narrow code page of this system is UTF-8.
std::string toAnsiString(const CString& text);
CString fromAnsiString(const std::string& text);
