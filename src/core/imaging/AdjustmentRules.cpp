/*
 * Builds lookup tables that give the adjusted value for every byte value of a channel, or for
 * every channel sum, for colour balance, brightness with contrast, and the grey page. Each rule
 * computes in double, keeps intermediate results in float through single(), then floors or rounds
 * halves to even and clamps to 0..255. Channel tables come back in blue, green, red order to match
 * the pixel layout.
 */
#include "imaging/AdjustmentRules.h"

#include "shared/TextRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// Each step of the rules is computed in double precision and kept in single precision
// before the next one; the results depend on it (1.13 x 100 = 112.99999999999999 in
// double becomes 113 in single).
float single(double value)
{
    return static_cast<float>(value);
}

// Clamping before the cast means 2 x 200 = 400 gives 255 and negative results give 0.
std::uint8_t toByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

std::uint8_t contrasted(int value, int mean, int contrast)
{
    if (contrast == 0)
        return static_cast<std::uint8_t>(value);
    if (contrast > 0) {
        // With contrast 50 and mean 100 the factor is 1.5, so 150 becomes floor(225) = 225 and 60
        // becomes floor(40) = 40.
        const double factor = contrast / 100.0 + 1;
        // Values above the mean are raised and the others lowered by the same factor.
        const float t = value > mean ? single(factor * value) : single(value / factor);
        return toByte(std::floor(t));
    }
    // Each value moves |c| per cent of its distance towards the mean.
    const int share = std::abs(contrast);
    // With contrast -50 and mean 100, 150 becomes 150 - 50 x 50 / 100 = 125 and 60 becomes 40 x 50
    // / 100 + 60 = 80.
    const float t = value > mean ? single(value - (share * (value - mean)) / 100.0)
                                 : single((std::abs(value - mean) * share) / 100.0 + value);
    return toByte(TextRules::roundHalfEven(t));
}

std::uint8_t brightened(int value, int brightness)
{
    if (brightness == 0)
        return static_cast<std::uint8_t>(value);
    // Brightness -30 gives factor 0.7, so 101 becomes 70.7, rounded to 71.
    const double factor = brightness > 0 ? brightness / 100.0 + 1 : 1 - std::abs(brightness) / 100.0;
    return toByte(TextRules::roundHalfEven(factor * value));
}

std::uint8_t greyOfSum(int sum)
{
    return toByte(TextRules::roundHalfEven(sum / 3.0));
}

} // namespace

int adjustmentFromText(const QString& text)
{
    const double rounded = TextRules::roundHalfEven(TextRules::leadingNumber(text));
    return static_cast<int>(std::clamp(rounded, double(-AdjustmentLimit), double(AdjustmentLimit)));
}

ChannelTable colourBalanceTable(int offset)
{
    ChannelTable table;
    for (int value = 0; value < 256; ++value) {
        if (offset == 0) {
            table[value] = static_cast<std::uint8_t>(value);
            continue;
        }
        const double factor = offset > 0 ? offset / 100.0 + 1 : 1 - std::abs(offset) / 100.0;
        // Offset 13 and value 100 give 112.99999999999999 in double, 113 in float, so the floor is
        // 113, not 112.
        table[value] = toByte(std::floor(single(factor * value)));
    }
    return table;
}

ChannelTables colourBalanceTables(int redOffset, int greenOffset, int blueOffset)
{
    // The offsets come in red, green, blue order but are placed into the struct's blue, green, red
    // order.
    return {colourBalanceTable(blueOffset), colourBalanceTable(greenOffset), colourBalanceTable(redOffset)};
}

ChannelTable brightnessContrastTable(int mean, int brightness, int contrast)
{
    ChannelTable table;
    for (int value = 0; value < 256; ++value)
        table[value] = brightened(contrasted(value, mean, contrast), brightness);
    return table;
}

ChannelTables brightnessContrastTables(const ChannelMeans& means, int brightness, int contrast)
{
    return {brightnessContrastTable(means.blue, brightness, contrast),
            brightnessContrastTable(means.green, brightness, contrast),
            brightnessContrastTable(means.red, brightness, contrast)};
}

GreyTable greyTable(GreyStyle style, const ChannelMeans& means)
{
    // Means 90, 120 and 150 sum to 360, giving threshold 120; in BlackAndWhite a grey of 121 or
    // more turns white and 120 or less black.
    const int threshold = greyOfSum(means.red + means.green + means.blue);
    GreyTable table;
    for (int sum = 0; sum < ChannelSumCount; ++sum) {
        const std::uint8_t grey = greyOfSum(sum);
        table[sum] = style == GreyStyle::BlackAndWhite ? (grey > threshold ? 255 : 0) : grey;
    }
    return table;
}
