/*
 * Keeps track of which engine the exam tests run on, gives each test a fresh exam database
 * location for that engine, and runs the test objects once per engine. runOnBothEngines() sets the
 * file-scope engine before each qExec, so newEmptyLocation(), newExamDatabase() and
 * refuseWritesStatement() only return matching results when called from inside those runs.
 */
#include "ExamEngines.h"

#include "PostgresTestServer.h"
#include "store/ExamDatabase.h"

#include <QTest>
#include <cstdio>

namespace
{
// Starts on SQLite, and only runOnBothEngines() changes it.
ExamEngine engineUnderTest = ExamEngine::Sqlite;
}

ExamEngine currentExamEngine()
{
    return engineUnderTest;
}

bool onServer()
{
    return engineUnderTest == ExamEngine::PostgreSql;
}

QString newEmptyLocation(const QTemporaryDir& folder, const QString& name)
{
    if (onServer())
        return testServer().newDatabase();
    const QString path = folder.filePath(name);
    // Removes a leftover file of the same name, for example from an earlier call with the same
    // name in this folder, so the location really is empty.
    QFile::remove(path);
    return path;
}

QString newExamDatabase(const QTemporaryDir& folder, const QString& name)
{
    const QString location = newEmptyLocation(folder, name);
    if (const Result<> created = createExamDatabase(location); !created)
        qFatal("cannot make the exam database %s: %s", qPrintable(location), qPrintable(created.error()));
    return location;
}

QString refuseWritesStatement()
{
    return onServer() ? QStringLiteral("SET default_transaction_read_only = on")
                      : QStringLiteral("PRAGMA query_only = 1");
}

int runOnBothEngines(int argc, char** argv, QObject& shared, std::initializer_list<QObject*> fileOnly)
{
    const QByteArray only = qgetenv("ECHO_TEST_ENGINE");
    int failed = 0;
    if (only.isEmpty() || only == "sqlite") {
        engineUnderTest = ExamEngine::Sqlite;
        std::printf("=== exam database on an SQLite file ===\n");
        // Counts runs, not test functions: a qExec that reports any failure adds one.
        failed += QTest::qExec(&shared, argc, argv) != 0;
        for (QObject* test : fileOnly)
            failed += QTest::qExec(test, argc, argv) != 0;
    }
    if (only.isEmpty() || only == "postgresql") {
        engineUnderTest = ExamEngine::PostgreSql;
        std::printf("=== exam database on the PostgreSQL test server ===\n");
        std::fflush(stdout);
        // Starting the shared server here makes a failed start abort before any PostgreSQL test
        // runs. The fileOnly objects are not run on this engine.
        testServer();
        failed += runWithTestServer(argc, argv, shared) != 0;
    }
    return failed;
}
