#include <gst/gst.h>

#include "imaging/VideoFormat.h"

#include "imaging/GStreamerSetup.h"

#include <QStringList>
#include <optional>

namespace
{
// Below this rate a moving ultrasound picture stutters.
constexpr int kSmoothRate = 25;
// The rate asked for when a device offers a choice: a scanner's video output runs at
// 25 or 30 frames a second, faster only costs decoding.
constexpr int kPreferredRate = 30;

struct OfferedRate {
    int numerator = 0;
    int denominator = 1;
    double value() const { return double(numerator) / denominator; }
};

// One picture size a device offers, with the best rate it gives at that size.
struct DeviceOffer {
    VideoFormat::Coding coding;
    QSize size;
    OfferedRate rate;
};

// The largest value of an integer field, a range or a list of them.
std::optional<int> largestInteger(const GValue* value)
{
    if (!value)
        return std::nullopt;
    if (G_VALUE_HOLDS_INT(value))
        return g_value_get_int(value);
    if (GST_VALUE_HOLDS_INT_RANGE(value))
        return gst_value_get_int_range_max(value);
    if (GST_VALUE_HOLDS_LIST(value)) {
        std::optional<int> largest;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i)
            if (const std::optional<int> each = largestInteger(gst_value_list_get_value(value, i)))
                largest = std::max(largest.value_or(*each), *each);
        return largest;
    }
    return std::nullopt;
}

// Better rate: a smooth one nearest to the preferred rate; among rates too slow, the fastest.
bool betterRate(const OfferedRate& candidate, const std::optional<OfferedRate>& best)
{
    if (!best)
        return true;
    const bool smooth = candidate.value() >= kSmoothRate;
    const bool bestSmooth = best->value() >= kSmoothRate;
    if (smooth != bestSmooth)
        return smooth;
    if (!smooth)
        return candidate.value() > best->value();
    return std::abs(candidate.value() - kPreferredRate) < std::abs(best->value() - kPreferredRate);
}

void collectRates(const GValue* value, std::optional<OfferedRate>& best)
{
    if (!value)
        return;
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        const OfferedRate rate{gst_value_get_fraction_numerator(value),
                               gst_value_get_fraction_denominator(value)};
        if (rate.numerator > 0 && betterRate(rate, best))
            best = rate;
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue* lowest = gst_value_get_fraction_range_min(value);
        const GValue* highest = gst_value_get_fraction_range_max(value);
        const OfferedRate low{gst_value_get_fraction_numerator(lowest),
                              gst_value_get_fraction_denominator(lowest)};
        const OfferedRate high{gst_value_get_fraction_numerator(highest),
                               gst_value_get_fraction_denominator(highest)};
        // The range's point nearest to the preferred rate, or its top when it is all too slow.
        OfferedRate inRange{kPreferredRate, 1};
        if (low.value() > kPreferredRate)
            inRange = low;
        else if (high.value() < kPreferredRate)
            inRange = high;
        if (inRange.numerator > 0 && betterRate(inRange, best))
            best = inRange;
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i)
            collectRates(gst_value_list_get_value(value, i), best);
    }
}

// Better offer: smooth before too slow; then the larger picture (raw before MJPEG at
// the same size); among pictures too slow, the faster first.
bool betterOffer(const DeviceOffer& candidate, const std::optional<DeviceOffer>& best)
{
    if (!best)
        return true;
    const bool smooth = candidate.rate.value() >= kSmoothRate;
    if (smooth != (best->rate.value() >= kSmoothRate))
        return smooth;
    if (!smooth && candidate.rate.value() != best->rate.value())
        return candidate.rate.value() > best->rate.value();
    const qint64 area = qint64(candidate.size.width()) * candidate.size.height();
    const qint64 bestArea = qint64(best->size.width()) * best->size.height();
    if (area != bestArea)
        return area > bestArea;
    return candidate.coding == VideoFormat::Coding::Raw && best->coding != VideoFormat::Coding::Raw;
}

// Pictures in ordinary memory only: those in a graphics card's memory (DMABuf, GL)
// would need another conversion path.
bool inSystemMemory(const GstCapsFeatures* features)
{
    return !features || gst_caps_features_is_any(features) ||
           gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

QString rateText(double framesPerSecond)
{
    return QString::number(framesPerSecond, 'g', 4);
}
} // namespace

QByteArray VideoFormat::caps() const
{
    return QByteArray(coding == Coding::Raw ? "video/x-raw" : "image/jpeg") + QByteArrayLiteral(",width=") +
           QByteArray::number(size.width()) + QByteArrayLiteral(",height=") +
           QByteArray::number(size.height()) + QByteArrayLiteral(",framerate=") +
           QByteArray::number(rateNumerator) + '/' + QByteArray::number(rateDenominator);
}

QString VideoFormat::description() const
{
    return QStringLiteral("%1×%2，%3 帧/秒，%4")
        .arg(size.width())
        .arg(size.height())
        .arg(rateText(framesPerSecond()),
             coding == Coding::Raw ? QStringLiteral("未压缩") : QStringLiteral("MJPEG（解码后显示）"));
}

Result<VideoFormat> VideoFormat::choose(const QByteArray& deviceCaps)
{
    if (const Result<> ready = initialiseGStreamer(); !ready)
        return failure(ready.error());
    GstCaps* caps = gst_caps_from_string(deviceCaps.constData());
    std::optional<DeviceOffer> best;
    QStringList offered;
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        const QString kind = QString::fromUtf8(gst_structure_get_name(structure));
        if (!offered.contains(kind))
            offered.append(kind);
        Coding coding = Coding::Raw;
        if (kind == QLatin1String("image/jpeg"))
            coding = Coding::Jpeg;
        else if (kind != QLatin1String("video/x-raw"))
            continue;
        if (!inSystemMemory(gst_caps_get_features(caps, i)))
            continue;
        const std::optional<int> width = largestInteger(gst_structure_get_value(structure, "width"));
        const std::optional<int> height = largestInteger(gst_structure_get_value(structure, "height"));
        std::optional<OfferedRate> rate;
        collectRates(gst_structure_get_value(structure, "framerate"), rate);
        if (!width || !height || *width <= 0 || *height <= 0 || !rate)
            continue;
        const DeviceOffer offer{coding, QSize(*width, *height), *rate};
        if (betterOffer(offer, best))
            best = offer;
    }
    if (caps)
        gst_caps_unref(caps);
    if (!best)
        return failure(offered.isEmpty()
                           ? QStringLiteral("设备没有说明它送出的画面格式")
                           : QStringLiteral("设备送出的画面格式（%1）无法显示，需要未压缩视频或 MJPEG")
                                 .arg(offered.join(QStringLiteral("、"))));
    return VideoFormat{best->coding, best->size, best->rate.numerator, best->rate.denominator};
}
