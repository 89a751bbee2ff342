/*
 * Implements the reporter parts shared by every front end: a scope that swaps the connection's
 * wait handler for one that reports long waits on the progress and lets the user stop, per-kind
 * holding of repeated notices until ShowHeld, and the summary a run's final message ends with.
 * Every Notice, told or held, is also recorded in warnings_.
 */
#include "platform/run/reporter.h"

#include <algorithm>

#include "platform/db/connection.h"

namespace run {

// previous_ is read before SetWaitHandler replaces it, so the destructor can put it back.
WaitForOtherUsers::WaitForOtherUsers(db::Connection& c, Reporter& r) : c_(c), r_(r), previous_(c.GetWaitHandler())
{
    c_.SetWaitHandler([this](int waited) {
        // shown_ is cleared so the next write that has to wait counts again in waits_.
        if (waited < 0) {  // the wait is over
            shown_ = false;
            return true;
        }
        // With kQuietMs at 300, a write still waiting after 250 ms shows nothing yet.
        if (waited < kQuietMs) return true;
        if (!shown_) {
            shown_ = true;
            ++waits_;
            r_.ProgressMessage(kWaitMessage);
        }
        // A step lets the window repaint and hear the user.
        if (!r_.StepProgress()) {
            // Returning false gives up the wait, so that write fails as busy.
            stopped_ = true;
            return false;
        }
        return true;
    });
}

WaitForOtherUsers::~WaitForOtherUsers() { c_.SetWaitHandler(previous_); }

Reporter::Kind& Reporter::KindOf(const std::string& name, Severity severity)
{
    for (Kind& k : kinds_)
        if (k.name == name) return k;
    kinds_.push_back(Kind{name, severity, 0, {}});
    return kinds_.back();
}

void Reporter::Notice(const std::string& kind, Severity severity, const std::string& text, int atOnce)
{
    warnings_.push_back(text);
    Kind& k = KindOf(kind, severity);
    // With atOnce 3, the first three notices of a kind are told and the fourth onward are held.
    if (k.told < atOnce) {
        ++k.told;
        Tell(severity, text);
        return;
    }
    k.held.push_back(text);
}

void Reporter::ShowHeld()
{
    // Taken first: a box shown below may lead to more notices of a later run.
    std::vector<Kind> kinds;
    kinds.swap(kinds_);
    for (const Kind& k : kinds) {
        if (k.held.empty()) continue;
        // With 60 held, 50 lines are listed, then "... and 10 more."
        std::string text = std::to_string(k.held.size()) + " more messages of this kind:";
        const size_t listed = std::min(k.held.size(), kMaxHeldLines);
        for (size_t i = 0; i < listed; ++i) text += "\n" + k.held[i];
        if (listed < k.held.size()) text += "\n... and " + std::to_string(k.held.size() - listed) + " more.";
        Tell(k.severity, text);
    }
}

std::string Reporter::RepeatWarnings(const std::vector<std::string>& warnings)
{
    if (warnings.empty()) return {};
    std::string text = "\n\n" + std::to_string(warnings.size()) +
                       (warnings.size() == 1 ? " warning was" : " warnings were") + " shown during the run:";
    const size_t listed = std::min(warnings.size(), kMaxRepeated);
    for (size_t i = 0; i < listed; ++i) {
        // One line each: a long message keeps its first line.
        std::string line = warnings[i].substr(0, warnings[i].find_first_of("\r\n"));
        text += "\n- " + line;
    }
    if (listed < warnings.size())
        text += "\n... and " + std::to_string(warnings.size() - listed) + " more, as shown during the run.";
    return text;
}

size_t Reporter::HeldCount(const std::string& kind) const
{
    for (const Kind& k : kinds_)
        if (k.name == kind) return k.held.size();
    return 0;
}

}  // namespace run
