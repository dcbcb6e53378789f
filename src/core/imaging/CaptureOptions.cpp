/*
 * Reads the capture settings from the store, falling back to F9 and to off when a value is missing
 * or unusable, and defines the 1/0 text in which yes/no options are stored.
 */
#include "imaging/CaptureOptions.h"

#include "store/SettingsKeys.h"
#include "store/SettingsStore.h"

namespace CaptureOptions
{

QKeySequence captureKey(const SettingsStore& settings)
{
    const QKeySequence stored(settings.read(SettingsKeys::CaptureKey), QKeySequence::PortableText);
    // A text that parses to no key, or whose first key is unknown, falls back to F9.
    return stored.isEmpty() || stored[0] == QKeyCombination(Qt::Key_unknown) ? QKeySequence(Qt::Key_F9)
                                                                             : stored;
}

bool selectsNextEmptySlot(const SettingsStore& settings)
{
    return settings.read(SettingsKeys::CaptureSelectsNextEmpty) == flagText(true);
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace CaptureOptions
