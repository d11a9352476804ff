/*
 * Points XDG_CONFIG_HOME at the scratch folder, keeping any old value, then starts the settings
 * and loads the profile there; ready_ is false if any step fails.
 */
#include "ScratchProfile.h"

#include <cstdlib>

#include "settings/Settings.h"

ScratchProfile::ScratchProfile() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_ = config;
    setenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit().constData(), 1);
    bool created = false;
    ready_ = folder_.isValid() && settings::initialize(created);
    if (ready_) ready_ = settings::loadUserProfile(u"gallery", true);
}

ScratchProfile::~ScratchProfile() {
    // Settings stop before the variable is restored; the folder, a member, is removed only after
    // this body.
    settings::shutdown();
    if (saved_)
        setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
