#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>

// The exam database tests run once on an SQLite file and once on the PostgreSQL test
// server (PostgresTestServer), from one set of test functions: each asks for its
// database through newExamDatabase() and gets one of the engine under test.
enum class ExamEngine { Sqlite, PostgreSql };

ExamEngine currentExamEngine();
bool onServer();

// A new exam database holding an empty `echosysset`, for the engine under test: the
// file `name` in folder, or a new database on the test server. Returns the location
// the exam database setting takes (a path or a postgresql:// URI).
QString newExamDatabase(const QTemporaryDir& folder, const QString& name);
// The same place with nothing made in it yet: a file name that does not exist, or an
// empty server database.
QString newEmptyLocation(const QTemporaryDir& folder, const QString& name);

// SQL that makes an open connection refuse every write from then on, as a
// write-protected file or a read-only server does.
QString refuseWritesStatement();

// Runs `shared` on SQLite and then on PostgreSQL, and each of `fileOnly` once (on
// files); stops the test server at the end. ECHO_TEST_ENGINE=sqlite or =postgresql
// runs one engine only. Returns the number of failed runs.
int runOnBothEngines(int argc, char** argv, QObject& shared, std::initializer_list<QObject*> fileOnly = {});
