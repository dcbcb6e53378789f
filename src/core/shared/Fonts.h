#pragma once

#include <QString>

// The layouts name "宋体", which Linux does not have. At start-up "宋体" is mapped to an
// installed Song-style CJK font so that the screen, preview, PDF and printer all measure
// and draw with the same font. Needs a running QGuiApplication.
namespace Fonts
{

QString songName(); // "宋体"

// Registers the substitution (with Hanazono Mincho A and B behind it for the characters
// beyond it, when installed) and returns the family that now stands for "宋体" (empty
// when no Song-style CJK font is installed).
QString installSongSubstitution();

} // namespace Fonts
