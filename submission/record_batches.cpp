#include "submission/record_batches.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/run/threads.h"

namespace submission {

std::vector<RecordBatch> PlanRecordBatches(std::size_t employees, const std::function<bool(std::size_t)>& has,
                                           std::size_t perBatch, std::size_t recordsBefore)
{
    const std::size_t most = std::max<std::size_t>(perBatch, 1);
    std::vector<RecordBatch> batches;
    std::size_t counted = recordsBefore;
    for (std::size_t from = 0; from < employees;) {
        RecordBatch& b = batches.emplace_back();
        b.from = from;
        b.before = counted;
        std::size_t i = from;
        for (; i < employees && b.records < most; ++i)
            if (has(i)) ++b.records, ++counted;
        // The employees after the last record, up to the next one's, go with this batch.
        while (i < employees && !has(i)) ++i;
        b.to = i;
        from = i;
    }
    return batches;
}

bool WriteRecordBatches(std::vector<RecordBatch>& batches, int threads, const RecordBatchCalls& calls)
{
    // The texts of batches written, emptied, for the batches made after:
    // their memory is warm, where a fresh text's is faulted in page by page.
    std::mutex spareLock;
    std::vector<std::string> spare;
    auto make = [&](std::size_t k) {
        RecordBatch& b = batches[k];
        try {
            {
                std::lock_guard hold(spareLock);
                if (!spare.empty()) {
                    b.text = std::move(spare.back());
                    spare.pop_back();
                }
            }
            calls.begin(b, k);
            for (std::size_t i = b.from; i < b.to; ++i) {
                b.failedAt = i;
                if (calls.has(i)) {
                    const bool first = b.text.empty();
                    calls.record(b, k, i);
                    // Records are about the same length: room for the batch's
                    // once the first is made, rather than its text copied
                    // into fresh memory each time it outgrows its room.
                    if (first) b.text.reserve(b.text.size() * b.records * 5 / 4);
                }
                b.noteEnds.push_back(b.notes.size());
            }
        } catch (...) {
            b.failure = std::current_exception();
        }
    };
    const std::size_t helpers = batches.size() > 1 && threads > 1 ? static_cast<std::size_t>(threads) : 0;
    // The helpers may run well ahead of the run's thread, which first does
    // work of its own (`meanwhile`) and then takes each batch about as fast
    // as they make them together: a batch's text is at most about 100 kB.
    run::BatchesAhead made(batches.size(), make, helpers, 4 * helpers);
    if (calls.meanwhile) calls.meanwhile();
    for (std::size_t k = 0; k < batches.size(); ++k) {
        made.Take(k);
        RecordBatch& b = batches[k];
        std::size_t note = 0;
        for (std::size_t i = b.from; i < b.to; ++i) {
            if (!calls.step(i)) return false;
            const bool failed = b.failure && i == b.failedAt;
            // His messages, those before a failure included.
            for (const std::size_t end = failed ? b.notes.size() : b.noteEnds[i - b.from]; note < end; ++note)
                if (calls.log) calls.log(b.notes[note]);
            if (failed) std::rethrow_exception(b.failure);
        }
        calls.write(b, k);
        // Written: its text serves a later batch, the rest goes now rather
        // than with the file's last batch.
        b.text.clear();
        {
            std::lock_guard hold(spareLock);
            spare.push_back(std::move(b.text));
        }
        b = RecordBatch{};
    }
    return true;
}

std::size_t RecordsPerBatch(int asked, std::size_t employees, int threads, std::size_t most)
{
    if (asked > 0) return static_cast<std::size_t>(asked);
    const std::size_t batches = 4 * static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t cap = std::max<std::size_t>(most, 1);
    return std::clamp<std::size_t>(employees / batches, std::min<std::size_t>(64, cap), cap);
}

int RecordThreads(int asked)
{
    if (asked > 0) return asked;
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

}  // namespace submission
