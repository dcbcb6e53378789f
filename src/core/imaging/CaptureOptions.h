#pragma once

#include <QKeySequence>
#include <QString>

class SettingsStore;

// How capturing is driven from the keyboard and where the next picture goes.
namespace CaptureOptions
{
// The key that captures while the image window is active (a foot pedal sends one):
// the stored one, F9 when none or no valid key is stored.
QKeySequence captureKey(const SettingsStore& settings);
// "采集后自动选择下一个空白位置": off unless stored on.
bool selectsNextEmptySlot(const SettingsStore& settings);
// How a yes/no option is stored.
QString flagText(bool on);
} // namespace CaptureOptions
