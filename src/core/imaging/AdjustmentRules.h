#pragma once

#include <QString>
#include <array>
#include <cstdint>

// The picture's average colour: the pivots of the contrast rule. Each mean is the whole
// part of the channel's sum over all pixels divided by the number of pixels.
struct ChannelMeans {
    int red = 0;
    int green = 0;
    int blue = 0;
    std::int64_t pixelCount = 0;
};

// A new value for every byte value of one channel.
using ChannelTable = std::array<std::uint8_t, 256>;

// One table per channel. Each adjustment's rule for a channel depends only on the byte
// value, so the picture is run through tables built once per apply.
struct ChannelTables {
    ChannelTable blue;
    ChannelTable green;
    ChannelTable red;
};

// Blue + green + red of a pixel runs from 0 to 765.
inline constexpr int ChannelSumCount = 3 * 255 + 1;
// The grey value for every sum of a pixel's three channels.
using GreyTable = std::array<std::uint8_t, ChannelSumCount>;

// Offsets and the brightness and contrast values run from -100 to 100 per cent.
inline constexpr int AdjustmentLimit = 100;

// The offset a typed text stands for: its leading number rounded (halves to even),
// clamped to -100..100.
int adjustmentFromText(const QString& text);

// Colour balance: a positive offset multiplies the channel by 1 + v/100 (at most 255),
// a negative one by 1 - |v|/100; both cut the fraction off.
ChannelTable colourBalanceTable(int offset);
ChannelTables colourBalanceTables(int redOffset, int greenOffset, int blueOffset);

// Contrast about the channel's mean, then brightness on the result.
ChannelTable brightnessContrastTable(int mean, int brightness, int contrast);
ChannelTables brightnessContrastTables(const ChannelMeans& means, int brightness, int contrast);

// How the grey page turns a pixel's grey into its new value.
enum class GreyStyle {
    Standard,     // the grey itself
    Grey,         // the grey itself
    BlackAndWhite // white above the threshold, black at or below it
};

// The grey of a pixel is the average of its three channels, rounded (halves to even).
// Black and white thresholds at the grey of the picture's average colour.
GreyTable greyTable(GreyStyle style, const ChannelMeans& means);
