/*
 * Runs the soak test from both sides. RunWorkers forks and execs the test program once per user,
 * passing the job in the kWorkerEnv variable. In each child, RunWorkerFromEnvironment parses that
 * job, works on the company until the deadline, and writes a key=value result file. The parent
 * reads those files back with Read. Check then compares the workers' counts with the company's
 * tables. Boxes the forms show and messages the runs tell are collected as problems by NoBoxes and
 * Listening instead of being shown.
 */
#include "tests/support/soak.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "platform/ui/dialogs.h"
#include "shell/form_allow_code.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "tests/support/db_readers.h"

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

// Every box a worker's forms would show is a problem: nobody is there to read it.
class NoBoxes : public ui::Dialogs {
public:
    // The text of every box, in order. Each turn notes the size before it starts and reports only
    // the boxes added during that turn.
    std::vector<std::string> texts;
    ui::Answer Show(const ui::Box& box) override
    {
        texts.push_back(box.text.toStdString());
        // Questions get No, so no form ever waits on a person.
        return box.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::No;
    }
    // Input boxes are cancelled and are not recorded in texts.
    std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// A run's messages are problems too; its questions are answered No.
class Listening : public run::QuietReporter {
public:
    std::vector<std::string> texts;
    // Set when a run's progress shows the message about waiting for other users. That wait is
    // counted in waitsShown and is not a problem.
    bool waitShown = false;
    void Tell(run::Severity, const std::string& text) override { texts.push_back(text); }
    void ProgressMessage(const std::string& text) override
    {
        if (text == run::WaitForOtherUsers::kWaitMessage) waitShown = true;
    }
};

// The worker's sign-in state: its own user on company DEMO, with HideWageMode and ViewDataFlag set
// to "N".
shell::TSignInState SignedIn(const std::string& user)
{
    shell::TSignInState s;
    s.LoginUserId = user;
    s.ActiveCompanyCode = "DEMO";
    s.MultiCompany = true;
    s.HideWageMode = "N";
    s.ViewDataFlag = "N";
    return s;
}

// Line breaks in a problem become blanks. This keeps each problem on one problem= line, which Read
// splits line by line.
void Write(const WorkerResult& r, const std::string& file)
{
    std::ofstream out(file);
    out << "user=" << r.user << "\nsignIns=" << r.signIns << "\nbuilds=" << r.builds << "\nfiles=" << r.files
        << "\ncodes=" << r.codes << "\nwaitsShown=" << r.waitsShown << "\nseconds=" << r.seconds << "\n";
    for (const std::string& p : r.problems) {
        std::string line = p;
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        out << "problem=" << line << "\n";
    }
}

// A missing file becomes a single problem with all counts left at zero. The user is taken from the
// caller, not the file. Each line is split at its first '=', so a problem text containing '='
// survives intact. Lines without '=' and unknown keys are skipped. A malformed number makes stoi
// or stod throw.
WorkerResult Read(const std::string& file, const std::string& user)
{
    WorkerResult r;
    r.user = user;
    std::ifstream in(file);
    if (!in) {
        r.problems.push_back("the worker wrote no result");
        return r;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        if (k == "signIns") r.signIns = std::stoi(v);
        else if (k == "builds") r.builds = std::stoi(v);
        else if (k == "files") r.files = std::stoi(v);
        else if (k == "codes") r.codes = std::stoi(v);
        else if (k == "waitsShown") r.waitsShown = std::stoi(v);
        else if (k == "seconds") r.seconds = std::stod(v);
        else if (k == "problem") r.problems.push_back(v);
    }
    return r;
}

}  // namespace

// Fills in what the Income Tax Format files need on the copied company: N1CLAIM for two NAT codes,
// a postal code where none is set, and a tax account number for employees who have neither NEW_IC
// nor one. That number is built from EMP_NO, e.g. "E1" becomes "G1000X".
void Prepare(db::Connection& c)
{
    c.ExecuteScript(
        "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
        "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
        "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
        "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
        "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
}

int RunWorkerFromEnvironment()
{
    const char* env = std::getenv(kWorkerEnv);
    // Returns 2 when the variable is missing or does not split into exactly five '|'-separated
    // parts.
    if (!env) return 2;
    std::vector<std::string> parts;
    std::stringstream ss(env);
    for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
    if (parts.size() != 5) return 2;
    // Any fifth part other than "builds" means every kind of work.
    const bool buildsOnly = parts[4] == "builds";
    const std::string& path = parts[0];
    WorkerResult r;
    r.user = parts[1];
    const double seconds = std::stod(parts[2]);
    const std::string& resultFile = parts[3];
    // Each worker writes into a folder named after its user, beside the result file, e.g.
    // ".../SOAK1.result" gives ".../SOAK1". This way no two workers write the same output file.
    const std::string folder = std::filesystem::path(resultFile).parent_path().string() + "/" + r.user;
    std::filesystem::create_directories(folder);

    NoBoxes boxes;
    // Installed for the whole session, so boxes from every form and run end up in boxes.texts.
    ui::ScopedDialogs installed(boxes);
    db::Connection conn;
    const auto start = Clock::now();
    // The deadline is measured from the worker's own start, e.g. 2.5 seconds gives 2500 ms.
    const auto deadline = start + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    try {
        conn.SetConnectPath(path);
        conn.Connect();
        shell::TSignInState state = SignedIn(r.user);
        // A builder signs in once, then builds; the others take each kind of work in turn.
        const int firstRound = buildsOnly ? 2 : 4;
        // Turns continue until the deadline, but at least firstRound turns always run. With all
        // work, turns 0 to 3 do each kind once. Builds only signs in on turn 0 and builds on every
        // later turn.
        for (int turn = 0; Clock::now() < deadline || turn < firstRound; ++turn) {
            const size_t told = boxes.texts.size();
            try {
                switch (buildsOnly ? (turn == 0 ? 0 : 1) : turn % 4) {
                case 0: {
                    const shell::ServiceRowsResult s = shell::RebuildUserServiceTable(conn, r.user, 2013);
                    // A rebuild that is cancelled or writes no rows is a problem, but it still
                    // counts as a sign-in.
                    if (s.cancelled || s.written == 0) r.problems.push_back("sign-in wrote no service rows");
                    ++r.signIns;
                    break;
                }
                case 1: {
                    Listening rep;
                    computation::TDataModule3 dm3(conn, state, rep);
                    const computation::BuildOutcome out = dm3.GenerateIR8A({});
                    for (const std::string& t : rep.texts) r.problems.push_back("build: " + t);
                    if (rep.waitShown) ++r.waitsShown;
                    // A build with no IR8A rows counts as a failure even when its result is
                    // Completed.
                    if (out.result != computation::BuildResult::Completed || out.IR8ACount == 0)
                        r.problems.push_back("build did not complete");
                    ++r.builds;
                    break;
                }
                case 2: {
                    submission::IncomeTaxFormatOptions o;
                    o.ir8aFile = folder + "/IR8A.TXT";
                    o.ir8sFile = folder + "/IR8S.TXT";
                    o.appendix8aFile = folder + "/APP8A.TXT";
                    o.supplementFile = folder + "/SUPP.TXT";
                    o.appendix8bBase = folder + "/APP8B.TXT";
                    o.excludeIR21 = true;
                    Listening rep;
                    submission::IncomeTaxFormatRun run(conn, state, o, rep);
                    const submission::IncomeTaxFormatOutcome out = run.GenerateTextFiles();
                    for (const std::string& t : rep.texts) r.problems.push_back("files: " + t);
                    if (out.outcome != run::Result::Completed)
                        r.problems.push_back("files: the run did not complete");
                    ++r.files;
                    break;
                }
                case 3: {
                    TFormAllowCode form(conn, state);
                    if (!form.AddCode()) {
                        r.problems.push_back("tax code: could not start a new code");
                        break;
                    }
                    // substr(4) drops "SOAK", so user SOAK3's second code is "3C2". The number
                    // counts only saved codes, so after a failed save the next attempt reuses the
                    // same code.
                    const std::string code = r.user.substr(4) + "C" + std::to_string(r.codes + 1);
                    form.DBEditCode->setText(QString::fromStdString(code));
                    form.DBEditDesc->setText(QString::fromStdString("Soak " + code));
                    // If the text is not found, findText gives -1, which leaves the combo with no
                    // selection.
                    form.wwDBComboBox2->setCurrentIndex(form.wwDBComboBox2->findText("1. Gross Salary"));
                    if (!form.PostCode()) r.problems.push_back("tax code " + code + " was not saved");
                    else ++r.codes;
                    break;
                }
                }
            } catch (const std::exception& e) {
                r.problems.push_back(e.what());
            }
            // Boxes from this turn are reported after its other problems, including boxes shown
            // before an exception.
            for (size_t i = told; i < boxes.texts.size(); ++i) r.problems.push_back("box: " + boxes.texts[i]);
        }
    } catch (const std::exception& e) {
        // A failure to connect ends the session, but the result file is still written with
        // whatever was done.
        r.problems.push_back(e.what());
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Write(r, resultFile);
    // Returns 0 whenever the result file is written; all failures are reported inside the file.
    return 0;
}

std::vector<WorkerResult> RunWorkers(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& companyPath, int workers, double seconds,
                                     const std::string& folder, Work work)
{
    std::vector<std::pair<pid_t, std::string>> started;
    for (int i = 1; i <= workers; ++i) {
        const std::string user = "SOAK" + std::to_string(i);
        const std::string result = folder + "/" + user + ".result";
        // An old result file is removed first. Otherwise a worker that writes nothing would be
        // read with the stale counts of an earlier run.
        std::filesystem::remove(result);
        // std::to_string gives six decimals, e.g. "30.000000", which the worker's stod reads back.
        const std::string job = companyPath + "|" + user + "|" + std::to_string(seconds) + "|" + result + "|" +
                                 (work == Work::Builds ? "builds" : "all");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv(kWorkerEnv, job.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            // The test program's own arguments are passed on after its path, which becomes
            // argv[0].
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        // Only the parent reaches this line. In the child, execv replaces the process image, and
        // _exit(127) runs only if execv fails, without running the parent's handlers copied by
        // fork.
        started.emplace_back(pid, user);
    }
    // A worker that hangs is stopped and counted, never waited for forever.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)) +
                          std::chrono::seconds(120);
    std::vector<WorkerResult> results;
    for (auto& [pid, user] : started) {
        int status = 0;
        bool ended = false;
        // Workers are reaped in start order, polling every 20 ms. One that ends earlier stays
        // unreaped until its turn, so its status is not lost.
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline)
            ::usleep(20 * 1000);
        // A hung worker is killed and then reaped, so no zombie process is left behind.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        // A killed worker usually has no result file, and Read then adds its own problem for that.
        WorkerResult r = Read(folder + "/" + user + ".result", user);
        if (!ended) r.problems.push_back("the worker was still at work at the deadline and was stopped");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            r.problems.push_back("the worker ended with status " + std::to_string(status));
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<std::string> Check(db::Connection& c, const std::vector<WorkerResult>& results, Work work)
{
    std::vector<std::string> out;
    int codes = 0;
    // Each user's work rows in short: how many, and their totals.
    auto rowsOf = [&c](const std::string& user) {
        db::Query q(c);
        q.SetSql("SELECT COUNT(*), SUM(TOTAL), SUM(GROSSWAGE), SUM(BONUS), SUM(CPFEE) FROM IR8AR "
                 "WHERE USERID = :USERID AND TYPE = 'C'");
        q.ParamByName("USERID").SetAsString(user);
        q.Open();
        std::string s = std::to_string(q.Fields(0).AsInteger());
        for (int i = 1; i < 5; ++i) s += " " + q.Fields(i).AsCurrency().toPlainString();
        return std::make_pair(q.Fields(0).AsInteger(), s);
    };
    std::string firstRows;
    for (const WorkerResult& r : results) {
        for (const std::string& p : r.problems) out.push_back(r.user + ": " + p);
        // A builds-only worker never writes files or adds codes, so only sign-ins and builds are
        // required of it.
        const bool everyKind = work == Work::Builds
                                   ? r.signIns > 0 && r.builds > 0
                                   : r.signIns > 0 && r.builds > 0 && r.files > 0 && r.codes > 0;
        if (!everyKind) out.push_back(r.user + ": did not get to every kind of work");
        codes += r.codes;
        if (testing_db::Count(c, "SELECT COUNT(*) FROM EMPSERV WHERE USERID = '" + r.user + "'") == 0)
            out.push_back(r.user + ": no service rows");
        const auto [count, rows] = rowsOf(r.user);
        if (count == 0) out.push_back(r.user + ": no work rows");
        // The first worker's rows text is the reference, and every other worker's must match it
        // exactly.
        if (firstRows.empty()) firstRows = rows;
        else if (rows != firstRows)
            out.push_back(r.user + ": work rows (count and totals) " + rows + ", another user's " + firstRows);
    }
    // Every code saved is there once, each with a number of its own and its report column.
    const int64_t stored = testing_db::Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"DESC\" LIKE 'Soak %'");
    // If this equals stored, no two soak codes share a TRNNO.
    const int64_t numbers = testing_db::Count(c, "SELECT COUNT(DISTINCT TRNNO) FROM ALLOWNCE WHERE \"DESC\" LIKE 'Soak %'");
    // Counts ALLW report columns whose NO is the TRNNO of a soak code.
    const int64_t columns = testing_db::Count(c,
                                   "SELECT COUNT(*) FROM RTABLE WHERE DATABASE1 = 'ALLW' AND NO IN "
                                   "(SELECT TRNNO FROM ALLOWNCE WHERE \"DESC\" LIKE 'Soak %')");
    // codes holds only the saves the workers saw succeed. Any difference means a save was stored
    // twice, lost, or reported wrongly.
    if (stored != codes) out.push_back("codes saved " + std::to_string(codes) + ", stored " + std::to_string(stored));
    if (numbers != stored) out.push_back("codes " + std::to_string(stored) + ", numbers " + std::to_string(numbers));
    if (columns != stored) out.push_back("codes " + std::to_string(stored) + ", report columns " + std::to_string(columns));
    return out;
}

}  // namespace soak
