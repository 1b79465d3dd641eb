// The database schema, created on first start and brought up to date by numbered steps.
#pragma once

#include "storage/database.hpp"

namespace pellomira::server {

// The schema version this server writes.
int latest_schema_version();

// Applies every step the database has not seen yet, in one transaction that holds off any
// other server process doing the same. Refuses a database made by a newer server.
void migrate(Connection& connection);

// Throws DatabaseError unless the database takes a write (it may be read-only: a file or
// folder the server may not write, a read-only mount, a PostgreSQL standby). The test
// write is rolled back.
void check_writable(Connection& connection);

}  // namespace pellomira::server
