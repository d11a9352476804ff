#pragma once
// One burner as the process holds it: the grabbed drive of an address,
// shared by every recorder that selects it. Callers hold `lock` around every
// call. An emulated burner ("emu:<folder>") grabs the image its tray names
// and grabs again when the tray names another.
//
// As with libburn, a grabbed drive keeps its tray locked, and only a release
// lets it open. Queries grab without loading and never grab a drive whose
// tray is out, so after an eject nothing grabs the drive before the user
// pushes the tray in or the next open loads it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DiscKit.h"
#include "EmulatedTray.h"

// The first of the most severe messages the kit left for `drive`, or
// `fallback` when there is none.
std::string takeKitMessage(dk_drive* drive, const std::string& fallback);

class DiscUnit {
public:
    // The unit of `address`, made (not yet grabbed) when no recorder holds it.
    static std::shared_ptr<DiscUnit> forAddress(const std::string& address);
    ~DiscUnit();

    std::mutex lock;

    const std::string& address() const { return address_; }
    bool emulated() const { return tray_.has_value(); }
    // Brings the grab in line with the tray; the drive, or null with the
    // reason in `grabError` (no medium, the tray out, or a refused grab).
    // With `load` the tray is closed first.
    dk_drive* drive(bool load = false);
    const std::string& grabError() const { return grabError_; }
    // The emulated medium now in the tray (emulated units only).
    std::optional<EmulatedMedium> medium() const { return tray_ ? tray_->medium() : std::nullopt; }
    EmulatedKnobs knobs() const { return tray_ ? tray_->knobs() : EmulatedKnobs{}; }
    void saveMedium(const EmulatedMedium& medium) const {
        if (tray_) tray_->save(medium);
    }
    // Lets go of the drive so the next call grabs it afresh: the table of
    // contents libisoburn read at the grab is stale after a recording.
    void reassess() { release(false); }
    // Lets go of the drive, which unlocks its tray.
    void unlock() { release(false); }
    // Lets go of the drive and opens the tray.
    void eject();
    // Counts the grabs let go: a view opened on an earlier grab reads a disc
    // that is no longer there.
    uint64_t generation() const { return generation_; }

    // While a recording or erase runs the drive is not swapped under it.
    bool busy = false;

private:
    explicit DiscUnit(std::string address);
    void release(bool eject);

    std::string address_;
    std::optional<EmulatedTray> tray_;
    dk_drive* drive_ = nullptr;
    uint64_t generation_ = 0;
    std::string grabbedImage_;
    std::string grabError_;
};
