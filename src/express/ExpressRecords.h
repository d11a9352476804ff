#pragma once
// Puts the Outlook Express record classes ("olex", "xfld", "oemm") into the
// item factory. Called once at start-up, before any storage is read.
void registerExpressRecords();
