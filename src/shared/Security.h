#pragma once
// Security identifiers and access rights.
#include <span>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

// The text form of a binary SID ("S-1-5-18"): revision, identifier authority
// (decimal when its first two bytes are 0, else six hex bytes after "0x"),
// then every sub-authority. A SID that is not valid (too short, revision not
// 1, more than 15 sub-authorities) gives an empty text.
CString sidToString(std::span<const BYTE> sid);

// The SID of a token's account: a Unix account is "S-1-22-1-<uid>", the SID
// such accounts carry among Windows machines. Empty when the handle is not a
// token.
std::vector<BYTE> getTokenUserSid(HANDLE token);
CString getTokenUserSidString(HANDLE token);

// Full access to a file or folder for its owner, or for the storage's group
// where the folder above shares one; never for the world. A missing path
// changes nothing and leaves ERROR_FILE_NOT_FOUND. The last error tells the
// outcome.
void grantEveryoneFullAccess(const CString& path);
