#pragma once
// Puts the Outlook Express and Windows Mail record classes ("oex2", "olex",
// "xfld", "xacc", "xac2", "wmac", "oemm") into the item factory and the mail
// item's maker for "///E/" selections. Called once at start-up, before any
// storage is read.
#include <vector>

#include "platform/text/WinTypes.h"

void registerExpressRecords();
// The type codes registerExpressRecords puts in, for tests that feed every
// record class.
std::vector<DWORD> expressRecordTypes();
