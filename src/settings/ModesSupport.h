#pragma once
// The backup modes the installation offers, from the "Modes support" section
// of config.ini.

namespace settings {

// Copies the section into the common profile (settings that are never
// written to the profile file). Called once after the settings started.
void loadModesSupport();
// Narrows the current user's versioning settings to what is offered; once
// versions are offered again, a number of versions that only the narrowing
// set goes back to the first number. Called after each load of a user's
// profile.
void applyModesSupport();

}  // namespace settings
