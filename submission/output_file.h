// The submission files as the writers produce them. A run's files are written
// under temporary names in the folders of their final names and appear
// together, only when the run commits: a run that fails or is killed leaves
// the earlier run's set whole, never a new IR8A beside an old IR8S.
//
// While a run writes into a folder it holds a lock file there
// (".yearend-run-<token>.lock"); its temporary files carry the same token
// (".<name>.yearend-<token>-<n>.tmp"). The first time a run uses a folder it
// removes what killed runs of the same account left there: their temporary
// files, and a commit cut short is carried to its end first, so the set on
// disk is the one that run decided on. A run still alive holds its lock and
// is left alone, as is every file of another account.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run/threads.h"

namespace submission {

class OutputBatch {
public:
    OutputBatch();
    // Not committed: the temporary files go, the final names stay as they were.
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // A new temporary file for `finalPath`, opened for writing (owner-only).
    // Throws std::runtime_error "Cannot create the file <finalPath>: ..." when
    // the folder cannot take it.
    std::FILE* CreateTemporary(const std::string& finalPath, std::string& temporaryPath);
    // The complete temporary file (one of CreateTemporary's) becomes
    // `finalPath` at the commit. It is synced from now on, beside the run, and
    // the commit waits for its data to be durable before any name changes.
    void Keep(const std::string& finalPath, const std::string& temporaryPath);
    // What a temporary file holds so far is synced beside the run, so that
    // the sync at the commit has only the rest to wait for. Only a head
    // start: nothing depends on it, and where the system cannot do it
    // nothing is lost.
    void SyncAhead(const std::string& temporaryPath);
    // `finalPath` is removed at the commit (a file of an earlier run that this
    // run decided not to write); a file kept for it earlier is dropped.
    void Drop(const std::string& finalPath);

    // Every kept file renamed onto its name and every dropped name removed, in
    // the order they were named. Throws std::runtime_error naming the file
    // that could not be renamed or removed. An earlier file a name held is
    // let go of on the tasks given to LetGoOn, if any: giving its space back
    // can take the disk milliseconds, which the caller need not wait for.
    void Commit();
    // The same, with `beside` done on the caller's thread once every name has
    // changed, while the folders' sync (the commit's last wait) goes on: the
    // commit returns once both have ended. Not done when a name could not be
    // changed (the commit throws as above); a failure of its own is passed on
    // once the commit has ended.
    void Commit(const std::function<void()>& beside);
    // The run keeps nothing: the names it would have written are removed as
    // well (an earlier file under them must not pass for this run's result).
    void Withdraw();

    // The earlier files the commit replaces or removes are closed on a task of
    // `tasks` (which must outlive the batch's commit), not inside it.
    void LetGoOn(run::Tasks& tasks) { letGo_ = &tasks; }

    // The final names the commit wrote (or would write), in order.
    std::vector<std::string> KeptNames() const;
    bool Committed() const { return done_; }

    // Called after each rename of the commit with the final name: a test
    // stops the process there to see what a kill between renames leaves.
    void SetRenameObserver(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }
    // Called at the commit after each kept file is on disk, with its final
    // name; an exception from it fails the commit as a failed sync would.
    void SetSyncObserver(std::function<void(const std::string&)> observer) { syncObserver_ = std::move(observer); }

    // What killed runs of this account left in `folder` goes (see above);
    // the first use of a folder by a batch does this itself. Returns the
    // number of files removed or carried to their final names.
    static int CleanUpFolder(const std::string& folder);

    // Forgets a temporary file that will not be kept (its descriptor goes).
    void Abandon(const std::string& temporaryPath);

private:
    struct Folder;
    struct Written;  // a temporary file's descriptor, and its sync's result
    struct Descriptor;
    class Disk;      // the thread that hands the written pages to the disk
    struct Entry {
        std::string finalPath;
        std::string temporaryPath;       // empty: the final name is removed
        std::shared_ptr<Written> file{};  // the kept file, synced by the commit
        std::unique_ptr<run::Tasks> syncing{};  // its sync, under way since Keep
    };
    void SyncKept();
    Folder& FolderOf(const std::string& finalPath);
    void Finish(bool keep, const std::function<void()>* beside = nullptr);
    // The locks go; their descriptors are closed, or moved into `held`.
    void Release(std::vector<Descriptor>* held = nullptr);

    std::vector<std::unique_ptr<Folder>> folders_;
    // Temporary files made and not yet kept or abandoned.
    std::vector<std::pair<std::string, std::shared_ptr<Written>>> open_;
    std::unique_ptr<Disk> disk_;
    std::vector<Entry> entries_;
    std::function<void(const std::string&)> observer_;
    std::function<void(const std::string&)> syncObserver_;
    int counter_ = 0;
    bool done_ = false;
    run::Tasks* letGo_ = nullptr;
};

class OutputFile {
public:
    // Creates the temporary file of `path` in `batch`; without a batch the
    // file has one of its own, committed by Commit(). Throws
    // std::runtime_error naming the file when the folder cannot take it.
    explicit OutputFile(std::string path, OutputBatch* batch = nullptr);
    // Not committed: the temporary file is dropped from the batch.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The bytes as given (a record line already carries its CR LF).
    void Write(std::string_view bytes);
    // Flushes and closes the file; it becomes `path` when the batch commits
    // (at once without a batch of the caller's), on disk before the rename.
    // Its data goes to the disk meanwhile, while the run writes its next file.
    void Commit();
    // Drops what was written and removes a file of the final name as well: a
    // file the run decides not to keep must not survive from an earlier run.
    void Discard();

    const std::string& Path() const { return path_; }
    const std::string& TemporaryPath() const { return temp_; }
    bool Committed() const { return committed_; }

private:
    void Send(const char* bytes, std::size_t size);
    void CloseQuietly();

    std::string path_;
    std::string temp_;
    std::unique_ptr<OutputBatch> own_;
    OutputBatch* batch_;
    std::FILE* file_ = nullptr;  // written through its descriptor, a block at a time
    std::unique_ptr<char[]> buffer_;  // the block being filled
    std::size_t held_ = 0;            // bytes in it
    std::uint64_t sent_ = 0;          // bytes given to the system
    bool committed_ = false;
};

// Removes the file when it exists; true when it is gone afterwards.
bool RemoveOutputFile(const std::string& path);
// Removes `path` now, or at the batch's commit when there is a batch.
void DropOutputFile(OutputBatch* batch, const std::string& path);

}  // namespace submission
