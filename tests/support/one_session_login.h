// A login of the test server that may hold one session at a time, with
// every right to one test's company: a user whose server has reached its
// limit of connections for him, so that a run can have no reader sessions
// beside its own connection. Dropped, with all it was granted, at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../platform/test_db.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"

namespace testing_db {

class OneSessionLogin {
public:
    // `admin` is connected to the company at `path` (a TempDb's, on the server).
    OneSessionLogin(db::Connection& admin, const std::string& path)
        : admin_(admin),
          schema_(path.substr(path.find('#') + 1)),
          role_("onesession" + std::to_string(::getpid()) + "_" + std::to_string(++Counter()))
    {
        admin_.ExecuteScript("CREATE ROLE " + role_ + " LOGIN CONNECTION LIMIT 1");
        // The company's schema as the server names it (the program's own
        // statements fold names to lower case).
        admin_.ExecuteScript("DO $$BEGIN EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %1$I TO " + role_ +
                             "; GRANT ALL ON ALL TABLES IN SCHEMA %1$I TO " + role_ +
                             "; GRANT ALL ON ALL SEQUENCES IN SCHEMA %1$I TO " + role_ +
                             "', current_schema()); END$$");
    }
    ~OneSessionLogin()
    {
        try {
            admin_.ExecuteScript("DROP OWNED BY " + role_ + "; DROP ROLE " + role_);
        } catch (const db::Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
    OneSessionLogin(const OneSessionLogin&) = delete;
    OneSessionLogin& operator=(const OneSessionLogin&) = delete;

    // `c` connected to the company as this login. Its session is the login's
    // one: a sibling of it is refused.
    void Connect(db::Connection& c) const
    {
        c.SetConnectPath(db::kServerPrefix + ServerInfo() + " user=" + role_ + "#" + schema_);
        c.Connect();
    }

private:
    static int& Counter()
    {
        static int n = 0;
        return n;
    }
    db::Connection& admin_;
    std::string schema_, role_;
};

}  // namespace testing_db
