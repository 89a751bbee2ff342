// A file's per-employee records made a batch of employees at a time, ahead on
// helper threads, and written on the run's thread in the list's order: each
// employee is stepped in turn, the messages his record logged are logged then,
// and a batch's records go into the file at once, exactly as one thread going
// through the list would write them. A record that throws is rethrown at its
// employee's turn, after the messages logged before it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "submission/field_encoding.h"

namespace submission {

struct RecordBatch {
    std::size_t from = 0, to = 0;       // employees [from, to) of the list
    std::size_t before = 0;             // records of the file before the batch's
    std::size_t records = 0;            // the batch's own
    std::string text;                   // its records one after the other
    std::vector<std::string> notes;     // what they logged, in order
    std::vector<std::size_t> noteEnds;  // per employee of the batch: the end of his notes
    std::exception_ptr failure;
    std::size_t failedAt = 0;

    // The batch's log: held for the run's thread.
    ErrorSink Sink()
    {
        return [this](const std::string& text) { notes.push_back(text); };
    }
};

struct RecordBatchCalls {
    // Whether employee i has a record in the file.
    std::function<bool(std::size_t i)> has;
    // On a helper: before batch k's first record (its own writer, logging to b.Sink()).
    std::function<void(RecordBatch& b, std::size_t k)> begin;
    // On a helper: appends employee i's record to b.text.
    std::function<void(RecordBatch& b, std::size_t k, std::size_t i)> record;
    // On the run's thread, each employee in turn; false: the user stopped the run.
    std::function<bool(std::size_t i)> step;
    // Where the held messages go, on the run's thread.
    ErrorSink log;
    // On the run's thread, once the batch's employees are stepped: its text
    // into the file, its counts and sums into the file's.
    std::function<void(RecordBatch& b, std::size_t k)> write;
    // Done on the run's thread while the first batches are made.
    std::function<void()> meanwhile;
};

// Batches of up to `perBatch` records; the employees without a record go
// with the batch before the next record's, so a file of few records is made
// in one batch, with no thread. `recordsBefore`: records the file holds
// before the first batch's.
std::vector<RecordBatch> PlanRecordBatches(std::size_t employees, const std::function<bool(std::size_t)>& has,
                                           std::size_t perBatch, std::size_t recordsBefore = 0);

// Makes and writes the batches, on up to `threads` helpers (none for one
// batch or one thread). False: the user stopped the run at an employee.
bool WriteRecordBatches(std::vector<RecordBatch>& batches, int threads, const RecordBatchCalls& calls);

// Records a batch: as asked, or by the file's size, so that each thread makes
// a few batches (a small file would make fewer batches than threads) of at
// least 64 records, and no batch holds more than `most`.
std::size_t RecordsPerBatch(int asked, std::size_t employees, int threads, std::size_t most = 1024);
// Helper threads: as asked, or by the machine, at most four.
int RecordThreads(int asked);

}  // namespace submission
