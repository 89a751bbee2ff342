// What the benchmarks share: a stopwatch, and boxes that nobody has to answer.
#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include "platform/ui/dialogs.h"

namespace bench {

// Seconds since t0.
inline double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Boxes are counted, not shown; questions are answered No, so no run stops.
class CountingDialogs : public ui::Dialogs {
public:
    int shown = 0;
    QString first;
    ui::Answer Show(const ui::Box& box) override
    {
        if (shown++ == 0) first = box.text;
        return box.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::No;
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

}  // namespace bench
