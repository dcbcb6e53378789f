/*
 * Triggers the query action, scans column 0 of the query grid for the patient's name, makes that
 * row current and clicks the open button, then polls until the query window is gone.
 */
#include "QueryReopen.h"

#include "TestEnvironment.h"
#include "query/QueryWindow.h"
#include "shell/MainWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QPushButton>
#include <QTableView>
#include <QTest>

void reopenFromQuery(MainWindow& window, const QString& patientName)
{
    child<QAction>(&window, "query")->trigger();
    QueryWindow* query = window.queryWindow();
    QVERIFY(query);
    const QAbstractItemModel* grid = query->grid()->model();
    int row = 0;
    // The first matching row wins; with no match, row stops at rowCount and the check below fails
    // showing the name.
    while (row < grid->rowCount() && grid->index(row, 0).data().toString() != patientName)
        ++row;
    QVERIFY2(row < grid->rowCount(), qPrintable(patientName));
    query->grid()->setCurrentIndex(grid->index(row, 0));
    QTest::mouseClick(child<QPushButton>(query, "oopen"), Qt::LeftButton);
    QTRY_VERIFY(!window.queryWindow());
}
