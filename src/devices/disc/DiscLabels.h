#pragma once
// The texts a recorded disc carries and the texts of a recording's progress:
// functions of the set and disc numbers and of the recorder's state alone.
#include <cstdint>
#include <string>

#include "platform/text/CString.h"

// "BackupSet<set> CD<disc>", the label of a disc of a backup set.
CString discLabelText(int setNumber, int discNumber);
// The one line of the disc's label file: label text, set number, disc number
// and set id, "|"-separated, with no line end.
std::string discLabelLine(int setNumber, int discNumber, const CString& setId);
// The volume label of a recorded disc: the first of the formats that stays
// within 16 characters, or empty when none does.
CString chooseVolumeLabel(int setNumber, int discNumber);

// floor(done * 100 / total), or 100 when there is no total or it is reached.
int burnPercentage(int64_t done, int64_t total);
// The progress text of a recording state (`DiscRecorder::recordingState`).
CString burnProgressText(int state, int64_t done, int64_t total);
