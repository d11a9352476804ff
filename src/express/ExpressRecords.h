#pragma once
// Puts the older Outlook Express record classes ("olex", "xfld") into the
// item factory. Called once at start-up, before any storage is read.
void registerExpressRecords();
