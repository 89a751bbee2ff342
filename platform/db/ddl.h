// Creating tables from their definitions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/schema.h"

namespace db {

class Connection;

// CREATE TABLE, CREATE INDEX and the triggers that keep stored text in shape
// (right-trimmed, empty as NULL) also for rows written by plain SQL.
std::vector<std::string> CreateTableStatements(const TableDef& t);

// Creates every table of the catalogue that the database lacks, in one transaction.
void CreateSchema(Connection& c, const Catalogue& cat,
                  const std::function<bool(const TableDef&)>& include = {});
void CreateTable(Connection& c, const TableDef& t);

}  // namespace db
