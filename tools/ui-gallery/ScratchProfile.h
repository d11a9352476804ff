#pragma once
// Settings of the gallery's own while a window that reads the current user's
// profile is open: a profile "gallery" in a scratch folder, made current, and
// the settings stopped and the folder removed again at the end.
#include <QTemporaryDir>
#include <optional>
#include <string>

class ScratchProfile {
public:
    ScratchProfile();
    ~ScratchProfile();
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

    bool ready() const { return ready_; }

private:
    QTemporaryDir folder_;
    std::optional<std::string> saved_;
    bool ready_ = false;
};
