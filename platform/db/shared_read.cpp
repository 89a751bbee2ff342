#include "platform/db/shared_read.h"

#include "platform/db/engine.h"
#include "platform/db/error.h"

namespace db {

namespace {
// A reader that lost its server connection cannot take its snapshot again:
// it fails rather than read on in another state.
void RefuseReconnect(Connection& c)
{
    c.SetReconnectHandler([](const std::string&) {
        throw Error("The connection to the database server was lost while the data was read; nothing was kept");
    });
}
}  // namespace

SharedRead::SharedRead(Connection& c, int n, const std::function<void(int)>& afterBegin)
{
    if (!Possible(c)) throw Error("Readers of one state cannot begin inside a transaction or a read snapshot");
    for (int i = 0; i < n; ++i) {
        readers_.push_back(c.ConnectSibling());
        RefuseReconnect(*readers_.back());
    }
    try {
        if (c.IsServer()) {
            std::string token;
            for (int i = 0; i < n; ++i) {
                engine::Session& s = readers_[static_cast<size_t>(i)]->session();
                if (i == 0) token = s.BeginSharedRead();
                else s.JoinSharedRead(token);
                ++begun_;
                if (afterBegin) afterBegin(i);
            }
        } else {
            // No one commits while the readers begin: each sees the last commit.
            TransactionScope lock(c);
            for (int i = 0; i < n; ++i) {
                readers_[static_cast<size_t>(i)]->session().BeginSharedRead();
                ++begun_;
                if (afterBegin) afterBegin(i);
            }
        }
    } catch (...) {
        for (int i = 0; i < begun_; ++i) {
            try {
                readers_[static_cast<size_t>(i)]->session().EndSharedRead();
            } catch (...) {
            }
        }
        throw;
    }
}

SharedRead::~SharedRead()
{
    for (int i = 0; i < begun_; ++i) {
        try {
            readers_[static_cast<size_t>(i)]->session().EndSharedRead();
        } catch (...) {
        }
    }
}

}  // namespace db
