// Rows that later parts of the program read, written into each demo company
// after its staff: each topic registers one writer from its own source file.
#pragma once

#include <string>

namespace db {
class Connection;
}

namespace demo {

struct ExtraContext {
    std::string code;        // company code
    bool generated = false;  // generated staff (second and large companies) rather than the hand-made demo staff
    int employees = 0;       // employees written
    unsigned long long seed = 0;
};

using ExtraWriter = void (*)(db::Connection& c, const ExtraContext& ctx);

// Registers a writer; writers run in ascending order, inside the company's transaction.
struct RegisterExtra {
    RegisterExtra(int order, const char* name, ExtraWriter writer);
};

void RunExtras(db::Connection& c, const ExtraContext& ctx);

}  // namespace demo
