/*
 * Treats an engine result code as busy when its primary code is SQLITE_BUSY or SQLITE_LOCKED.
 */
#include "platform/db/error.h"

#include <sqlite3.h>

namespace db {

// The low byte holds SQLite's primary code, so masking with 0xff also matches extended codes.
bool Error::isBusy() const { return (code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED; }

}  // namespace db
