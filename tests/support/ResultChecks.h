#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QTest>

// The reason of a failed step, for a test's failure message; empty after a success.
template <typename T> QByteArray reasonOf(const Result<T>& result)
{
    return result ? QByteArray() : result.error().toUtf8();
}

// Verifies that a step succeeded; a failure stops the test and shows the step's reason.
#define VERIFY_SUCCEEDS(expression)                                                                          \
    do {                                                                                                     \
        const auto& step_ = (expression);                                                                    \
        QVERIFY2(step_.has_value(), reasonOf(step_).constData());                                            \
    } while (false)
