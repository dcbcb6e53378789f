#pragma once

#include "PostgresTestServer.h"

#include <QTemporaryDir>

// A benchmark program's working folder and its durable throwaway cluster (fsync on, as a
// department's server), each made on first use; main() stops the cluster at the end.
inline QTemporaryDir& benchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

inline PostgresTestServer& benchServer()
{
    static PostgresTestServer cluster(PostgresTestServer::Commits::Durable);
    return cluster;
}
