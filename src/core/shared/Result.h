#pragma once

#include <QString>
#include <expected>
#include <utility>

// What a step that can fail gives back: its value, or the Chinese text that tells the
// user why it failed. Result<> carries no value.
template <typename T = void> using Result = std::expected<T, QString>;

// The failure of a Result: `return failure(text);`.
inline std::unexpected<QString> failure(QString message)
{
    return std::unexpected<QString>(std::move(message));
}
