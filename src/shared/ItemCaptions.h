#pragma once
// Captions of special items that belong to the file-type and mail areas. The
// file-type area installs its caption hook when it starts; until then a
// file-type group is shown by its own text. Mail-client dictionary keys come
// from the one table beside the mail folder path (MailClientMessageId.h).
#include "platform/text/CString.h"

// The caption of a file-type group ("doc|docx", "jpg", ...). Any thread.
using FileTypeGroupCaptionHook = CString (*)(const CString& group);

// Null removes the hook.
void setFileTypeGroupCaptionHook(FileTypeGroupCaptionHook hook);

CString fileTypeGroupCaption(const CString& group);
// The dictionary key to use for `key` with the installed mail client.
CString mailClientMessageId(const CString& key);
