#pragma once
// Puts the Outlook record classes ("msol", "ol97") into the item factory.
// Called once at start-up, before any storage is read.
void registerOutlookRecords();
