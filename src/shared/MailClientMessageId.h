#pragma once
// The dictionary keys whose texts name the mail client: on a Windows Mail
// system (the OS profile, Vista or later by default) seven Outlook Express
// keys have Windows Mail twins. The one table of the program; the display
// names of special items use it too.
#include "platform/text/CString.h"

// The twin of an Outlook Express key (exact match) under Vista or later;
// any other key, and every key on older systems, unchanged.
CString MapMessageIdForMailClient(const CString& key);
