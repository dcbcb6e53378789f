#pragma once

#include "shared/Result.h"

#include <QByteArray>

// The reason of a failed Result for a test message; empty when it succeeded (QVERIFY2
// builds its message even when the check passes).
template <typename T> QByteArray failureText(const Result<T>& result)
{
    return result ? QByteArray() : result.error().toLocal8Bit();
}
