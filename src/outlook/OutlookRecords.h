#pragma once
// Puts the Outlook record classes ("msol", "ofld", "ol97") into the item
// factory, and the Outlook and Outlook 97 items in for a selection without
// a record.
// Called once at start-up, before any storage is read.
void registerOutlookRecords();
