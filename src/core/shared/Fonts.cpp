#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace Fonts
{

QString songName()
{
    return QStringLiteral("宋体");
}

QString installSongSubstitution()
{
    // AR PL UMing comes first: its PDFs keep a correct text map, so copied report text
    // reads right; Noto Serif CJK SC is the fallback.
    const QStringList candidates{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                 QStringLiteral("Noto Serif CJK SC")};
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (installed.contains(family)) {
            QFont::insertSubstitution(songName(), family);
            return family;
        }
    }
    return {};
}

} // namespace Fonts
