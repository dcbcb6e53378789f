#pragma once

#include "shared/Result.h"

#include <QString>

class SettingsStore;

// A first start with no settings at all gets a working profile: an empty exam database,
// a writable copy of the starter phrase dictionary and an image folder in dataFolder, and
// the settings that name them (plus report title sizes that print well). Files already
// in dataFolder are kept and used, never overwritten. A settings file that is there but
// cannot be read is no first start: it is left alone and the profile fails with why.
enum class ProfileOutcome { AlreadySet, Created };

Result<ProfileOutcome> createFirstRunProfile(SettingsStore& settings, const QString& dataFolder,
                                             const QString& starterDictionary);

// The per-user data folder: ~/.local/share/echo (the XDG data folder's echo).
QString defaultProfileFolder();
