// Creating tables from their definitions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/schema.h"

namespace db {

class Connection;

// CREATE TABLE, CREATE INDEX and what keeps stored text in shape (right-trimmed,
// cut to width, empty as NULL) also for rows written by plain SQL, as the
// connection's engine writes them.
std::vector<std::string> CreateTableStatements(const Connection& c, const TableDef& t);

// Creates every table of the catalogue that the database lacks, in one transaction.
void CreateSchema(Connection& c, const Catalogue& cat,
                  const std::function<bool(const TableDef&)>& include = {});
void CreateTable(Connection& c, const TableDef& t);

}  // namespace db
