#pragma once

#include "shared/Result.h"

#include <QString>

class SqlDatabase;

// A table kept beside `echosysset` and keyed by the exam row's bookmark (the rows' DICOM
// identities, their pictures on a server). A database made before the table existed
// lacks it, and on a server the table may be there without this role being granted it:
// both read as missing, and the message says which privileges IT grants.
struct CompanionTable {
    QString name;
    QString createStatement; // IT runs the same statement by hand where workstations may not
    QString privileges;      // what a role needs, as GRANT names them: "SELECT, INSERT, DELETE"
};

namespace CompanionTables
{

// Whether the database holds the table.
Result<bool> present(SqlDatabase& database, const CompanionTable& table);
// Whether it holds the table and this connection may use it.
Result<bool> usable(SqlDatabase& database, const CompanionTable& table);
// Makes the table when the database lacks it; a failure when it cannot be made, or when
// this server role was not granted it.
Result<> ensure(SqlDatabase& database, const CompanionTable& table);

} // namespace CompanionTables
