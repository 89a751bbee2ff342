/*
 * Collects the extra writers that static RegisterExtra objects add at startup and runs them for
 * one company, lowest order first.
 */
#include "demo/demo_extras.h"

#include <algorithm>
#include <vector>

namespace demo {

namespace {
struct Entry {
    int order;
    const char* name;
    ExtraWriter writer;
};
std::vector<Entry>& Registry()
{
    static std::vector<Entry> r;
    return r;
}
}  // namespace

RegisterExtra::RegisterExtra(int order, const char* name, ExtraWriter writer)
{
    Registry().push_back(Entry{order, name, writer});
}

void RunExtras(db::Connection& c, const ExtraContext& ctx)
{
    // Sorts a copy, so the registry itself keeps registration order; stable_sort keeps writers of
    // equal order in that order.
    auto entries = Registry();
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (auto& e : entries) e.writer(c, ctx);
}

}  // namespace demo
