#include "render/FontMeasure.h"

#include "shared/Fonts.h"

#include <QCoreApplication>
#include <QImage>
#include <map>
#include <tuple>

namespace FontMeasure
{

namespace
{
using Key = std::tuple<QString, double, bool>;

std::map<Key, QFontMetricsF>& cache()
{
    static std::map<Key, QFontMetricsF> metrics;
    return metrics;
}

void clearCache()
{
    // Font engines go with the application: drop the metrics before that.
    cache().clear();
}

// A 1440-dpi paint device: metrics measured against it come out in twips.
const QImage& referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(1440 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        qAddPostRoutine(clearCache);
        return image;
    }();
    return device;
}
} // namespace

QFont font(const QString& name, double points, bool bold)
{
    QFont font(name.isEmpty() ? Fonts::songName() : name);
    // A size of zero or less cannot be drawn; the smallest readable size stands in.
    font.setPointSizeF(points > 0 ? points : 1.0);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

const QFontMetricsF& metrics(const QFont& font)
{
    const QImage& device = referenceDevice();
    const Key key{font.family(), font.pointSizeF(), font.bold()};
    auto found = cache().find(key);
    if (found == cache().end())
        found = cache().emplace(key, QFontMetricsF(font, &device)).first;
    return found->second;
}

} // namespace FontMeasure
