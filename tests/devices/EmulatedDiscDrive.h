#pragma once
// The emulated burner of the tests: a folder with the tray file, one image
// per disc and the knobs, the user's hands at the tray played by rewriting
// the files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "devices/disc/DiscRecorder.h"
#include "devices/disc/EmulatedTray.h"

namespace devtest {

class EmulatedDiscDrive {
public:
    // Blank discs of `sectors` sectors each.
    EmulatedDiscDrive(std::filesystem::path folder, int64_t sectors) : folder_(std::move(folder)), sectors_(sectors) {
        std::filesystem::create_directories(folder_);
    }

    const std::filesystem::path& folder() const { return folder_; }
    std::string address() const { return "emu:" + folder_.string(); }
    static std::string image(int disc) { return "disc" + std::to_string(disc) + ".iso"; }

    // A blank CD-R, not in the tray.
    void addBlank(int disc) const {
        std::ofstream(folder_ / image(disc), std::ios::trunc);
        std::ofstream(folder_ / (image(disc) + ".medium"), std::ios::trunc)
            << "kind=CD-R\ncapacity=" << sectors_ << "\n";
    }
    // Puts the disc in the tray, which stays where it is.
    void insert(int disc) const {
        std::ofstream(folder_ / "tray", std::ios::trunc) << image(disc) << "\n";
        lastInserted = disc;
    }
    // Puts the disc in and pushes the tray in, as a person answering a
    // question about the disc in the drive does.
    void load(int disc) const {
        insert(disc);
        tray().close();
    }
    EmulatedTray tray() const { return EmulatedTray(folder_); }
    void takeOut() const { std::ofstream(folder_ / "tray", std::ios::trunc); }
    void knob(const std::string& line) const { std::ofstream(folder_ / "knobs", std::ios::trunc) << line << "\n"; }

    // The sessions recorded on a disc, loaded for the count.
    int sessions(int disc) const {
        insert(disc);
        DiscRecorder recorder;
        if (!recorder.selectAddress(address())) return -1;
        recorder.loadTray();
        return recorder.sessionCount();
    }

    mutable int lastInserted = 0;

private:
    std::filesystem::path folder_;
    int64_t sectors_;
};

}  // namespace devtest
