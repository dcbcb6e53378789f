#pragma once

#include <QString>

class MainWindow;

// 查询, then 打开 on the first row holding the patient's name: the row becomes the exam
// in hand and the query window closes. A failure (no query window, no such row, the
// window staying open) fails the running test.
void reopenFromQuery(MainWindow& window, const QString& patientName);
