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
            // Names may hold characters beyond the faces above (CJK Extension B and
            // later, "𪚥"): Hanazono's Song-style faces draw them instead of a box.
            QStringList substitutes{family};
            for (const QString& fallback : {QStringLiteral("HanaMinA"), QStringLiteral("HanaMinB")}) {
                if (installed.contains(fallback))
                    substitutes.append(fallback);
            }
            QFont::insertSubstitutions(songName(), substitutes);
            return family;
        }
    }
    return {};
}

} // namespace Fonts
