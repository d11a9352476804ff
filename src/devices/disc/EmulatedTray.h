#pragma once
// A disc drive played by a folder, for tests and demonstrations: "tray" names
// the loaded image file (relative to the folder, or absolute; empty or
// missing while the tray is open), and each image has a sidecar
// "<image>.medium" of key=value lines:
//   kind=CD-R         (CD-ROM, CD-R, CD-RW, DVD-ROM, DVD-R, DVD-RAM,
//                      DVD-RW restricted, DVD-RW, DVD+RW, DVD+R, DVD+R DL)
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

    // The medium in the tray now; none while the tray is open or the sidecar
    // names no kind.
    std::optional<EmulatedMedium> medium() const;
    EmulatedKnobs knobs() const;
    // Writes the sidecar back (after closing, erasing or formatting).
    void save(const EmulatedMedium& medium) const;
    // Opens the tray: the image stays, the tray names nothing.
    void open() const;

    // The MMC profile of a kind name; 0 for an unknown name.
    static int profileOf(const std::string& kind);

private:
    std::filesystem::path folder_;
};
