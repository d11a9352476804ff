/*
 * Builds the texts a recorded backup disc carries (its label, the line of its label file, its
 * volume label) and the progress text shown while it is recorded, from the set and disc numbers
 * and the recorder's state alone.
 */
#include "DiscLabels.h"

#include "DiscRecorder.h"
#include "platform/text/TextTranslator.h"

namespace {

// chooseVolumeLabel compares each candidate's GetLength against this.
constexpr int kVolumeLabelLimit = 16;

// Tried in order, each shorter than the one before; every format takes the set number, then the
// disc number. For set 3, disc 12 the first gives 19 characters, over the limit, so the second, 14
// characters, is chosen.
constexpr const char16_t* kVolumeLabelFormats[] = {
    u"BRIMVEL_Set%i_Disk%i", u"BRIMVEL_S%i_D%i", u"BRIMVEL_%i_%i", u"BRIMVEL%i_%i", u"BV%i_%i",
};

}  // namespace

CString discLabelText(int setNumber, int discNumber) {
    return FormatString(u"BackupSet%i CD%i", setNumber, discNumber);
}

std::string discLabelLine(int setNumber, int discNumber, const CString& setId) {
    return FormatString(u"%s|%i|%i|%s", discLabelText(setNumber, discNumber), setNumber, discNumber, setId).toUtf8();
}

CString chooseVolumeLabel(int setNumber, int discNumber) {
    for (const char16_t* format : kVolumeLabelFormats) {
        CString label = FormatString(format, setNumber, discNumber);
        if (label.GetLength() <= kVolumeLabelLimit) return label;
    }
    // Only reached when even the shortest format exceeds 16 characters, that is, when the two
    // numbers together take more than 13 characters.
    return {};
}

int burnPercentage(int64_t done, int64_t total) {
    // A total of zero or less answers 100 instead of dividing by zero, and progress beyond the
    // total is capped at 100.
    if (total <= 0 || done >= total) return 100;
    // The product is taken in 64 bits and truncated, so done 512 of total 2048 gives 25, and 2047
    // of 2048 gives 99.
    return static_cast<int>(done * 100 / total);
}

CString burnProgressText(int state, int64_t done, int64_t total) {
    // DiscPreparing and any state not listed fall to the generic text.
    switch (state) {
        case DiscWriting:
            return FormatString(u"%s %i%%", platform::translateText(u"MsgBurningDisk"), burnPercentage(done, total));
        case DiscClosingSession:
            return platform::translateText(u"MsgClosingDisk");
        case DiscAbortingOnRequest:
            return platform::translateText(u"MsgAbortingBurn");
        case DiscAbortingAfterError:
            return platform::translateText(u"MsgAbortingBurnError");
        default:
            return platform::translateText(u"MsgProcessingDisk");
    }
}
