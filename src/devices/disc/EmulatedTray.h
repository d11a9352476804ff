#pragma once
// A disc drive played by a folder, for tests and demonstrations, moving its
// tray as a real drive does: "tray" names the image file that lies in the
// tray (relative to the folder, or absolute; empty or missing for none), the
// file "open" is there while the tray is out, "held" while a program holds
// the drive (its tray locked in), and "movements" gets one line, "open" or
// "close", for each move of the tray. A disc put in an open tray is read only
// once a load has closed the tray. Each image has a sidecar "<image>.medium"
// of key=value lines:
//   kind=CD-R         (CD-ROM, CD-R, CD-RW, DVD-ROM, DVD-R, DVD-RAM,
//                      DVD-RW restricted, DVD-RW, DVD+RW, DVD+R, DVD+R DL,
//                      DDCD-ROM, DDCD-R, DDCD-RW)
//   capacity=359847   sectors of 2048 bytes
//   closed=1          a write-once disc that takes no more sessions
//   formatted=1       a DVD+RW that has been formatted
// and "knobs" holds failures to play, one a line: "grab", "lock", "unlock",
// "erase", "record-at=<sector>", and "reader" for a drive that writes no
// medium.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct EmulatedMedium {
    std::filesystem::path image;
    int profile = 0;
    int64_t capacity = 0;
    bool closed = false;
    bool formatted = false;
};

struct EmulatedKnobs {
    bool failGrab = false;
    bool failLock = false;
    bool failUnlock = false;
    bool failErase = false;
    int64_t failRecordAt = -1;
    bool reader = false;
};

class EmulatedTray {
public:
    explicit EmulatedTray(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The medium in the drive now; none while the tray is out or the
    // sidecar names no kind.
    std::optional<EmulatedMedium> medium() const;
    EmulatedKnobs knobs() const;
    // Writes the sidecar back (after closing, erasing or formatting).
    void save(const EmulatedMedium& medium) const;

    bool isOpen() const;
    // Moves the tray out, as the drive's eject does or its button; the disc
    // stays in it. Refused while the drive is held.
    bool open() const;
    // Pulls the tray in, as a load does or a push on the tray.
    void close() const;
    void hold(bool held) const;
    // The tray's moves so far, oldest first.
    std::vector<std::string> movements() const;

    // The MMC profile of a kind name; 0 for an unknown name.
    static int profileOf(const std::string& kind);

private:
    std::filesystem::path folder_;
};
