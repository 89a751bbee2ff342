// The table catalogue makes a working company schema.
#include <gtest/gtest.h>

#include "../platform/test_db.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/data_root.h"
#include "shell/tables/catalogue.h"

// Builds every company table in a fresh database and checks that each catalogue table except
// MCOMPANY opens, has as many fields as the catalogue lists columns, and can select each listed
// index. A second creation must then keep existing rows.
TEST(Catalogue, EveryTableIsCreatedAndOpensOnItsKey)
{
    testing_db::TempDb dir;
    db::Connection c;
    testing_db::Connect(c, dir.path());
    shell::CreateCompanyTables(c);
    const auto& cat = tables::TableCatalogue();
    // Only a lower bound, so the test fails just when the catalogue holds 60 tables or fewer.
    EXPECT_GT(cat.tables().size(), 60u);
    for (auto& t : cat.tables()) {
        if (t->name == "MCOMPANY") {
            EXPECT_FALSE(c.TableExists(t->name)) << "the company list belongs to the data root";
            continue;
        }
        SCOPED_TRACE(t->name);
        db::Table cur(c, t->name + ".ADT");
        // The PRIMARY index is chosen only for tables the catalogue gives a primary key. The
        // others open with no index set.
        if (t->primaryKey()) cur.SetIndexName("PRIMARY");
        ASSERT_NO_THROW(cur.Open());
        EXPECT_EQ(cur.FieldCount(), static_cast<int>(t->columns.size()));
        // Each index named in the catalogue must be selectable on the open table. SCOPED_TRACE
        // above tags any failure with the table's name.
        for (auto& ix : t->indexes) ASSERT_NO_THROW(cur.SetIndexName(ix.name)) << ix.name;
    }
    // Creating again adds nothing and loses nothing.
    c.Execute("INSERT INTO CUSTOM (MODULE, PARAMETER, PARAMETER_VALUE) VALUES ('IRAS', 'X', 'Y')");
    // Running creation over existing tables must leave the inserted CUSTOM row in place, so the
    // count below stays at 1.
    shell::CreateCompanyTables(c);
    EXPECT_TRUE(c.ColumnExists("CUSTOM", "PARAMETER_VALUE"));
    db::Query q(c);
    q.SetSql("SELECT COUNT(*) FROM CUSTOM");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// Columns whose names hold %, / or a leading digit must keep those names and their types and
// widths in the catalogue. The same names must also work in SQL against a real table.
TEST(Catalogue, KeepsThePayrollSystemsOwnColumnNamesAndTypes)
{
    const auto& cat = tables::TableCatalogue();
    struct Col {
        const char* table;
        const char* column;
        db::FieldType type;
    } cols[] = {
        {"IRDX8A", "2%BASE_SALARY", db::FieldType::Currency},
        {"IRDX8A", "AV/RENT_EMPLOYER", db::FieldType::Currency},
        {"IRDX8A", "8A6D3_DAY", db::FieldType::Float},
        {"CPFNEW2", "S1_ER%", db::FieldType::Float},
        {"EMPBONUS", "BONUS", db::FieldType::Currency},
        {"E_IRAS", "REPORT", db::FieldType::Blob},
        {"IRREFUND", "RECNO", db::FieldType::AutoInc},
        {"EMPLOYEE", "EMP_NO", db::FieldType::Text},
    };
    for (auto& c : cols) {
        // column() returns null for a missing column, so the ASSERT stops this case before the
        // pointer is dereferenced.
        const db::ColumnDef* d = cat.get(c.table).column(c.column);
        ASSERT_NE(d, nullptr) << c.table << "." << c.column;
        EXPECT_EQ(d->type, c.type) << c.table << "." << c.column;
    }
    // A lowercase name with the .adt suffix resolves to the same EMPLOYEE entry as the bare
    // upper-case name.
    EXPECT_EQ(cat.get("employee.adt").column("EMP_NO")->width, 12);
    EXPECT_EQ(cat.get("EMPLOYEE").column("EMAIL_AC_NO")->width, 50);
    EXPECT_EQ(cat.get("EMPLOYEE").column("E_PASS")->width, 16);
    // An unknown table name throws db::Error rather than returning an empty entry.
    EXPECT_THROW(cat.get("NO_SUCH_TABLE"), db::Error);

    // Odd names work in generated and hand-written SQL alike.
    testing_db::TempDb dir;
    db::Connection c;
    testing_db::Connect(c, dir.path());
    shell::CreateCompanyTables(c);
    // Both double-quote and bracket quoting are accepted for the odd column names.
    c.Execute("INSERT INTO IRDX8A (EMPCODE, YEAR, \"2%BASE_SALARY\", [AV/RENT_EMPLOYER]) VALUES ('1', '2013', 12.5, 3)");
    db::Table t(c, "IRDX8A");
    t.Open();
    EXPECT_EQ(t.FieldByName("2%BASE_SALARY").AsCurrency().toString2(), "12.50");
    // The field lookup finds the column even when the name is given in a different case.
    EXPECT_EQ(t.FieldByName("av/rent_employer").AsCurrency().toString2(), "3.00");
}

// CompanyFolder appends "COMPANY" and the code to the root, with or without a trailing slash on
// the root. Each rejected code throws db::Error: empty, containing a path separator, space or
// semicolon, or too long.
TEST(DataRoot, CompanyCodesNameFoldersOnly)
{
    EXPECT_EQ(shell::CompanyFolder("/data", "ACME"), "/data/COMPANY/ACME");
    EXPECT_EQ(shell::CompanyFolder("/data/", "A-1_b"), "/data/COMPANY/A-1_b");
    for (const char* bad : {"", "../ETC", "A/B", "A B", "TOOLONGCODE", "A;DROP"})
        EXPECT_THROW(shell::CompanyFolder("/data", bad), db::Error) << bad;
}
