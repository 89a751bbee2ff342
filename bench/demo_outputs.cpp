// Run by hand: build-bench/bench/demo_outputs OUTFOLDER [--fixed] [--recalc]
// Writes what the demo company's year-end runs produce, to compare two builds
// byte for byte after a change that should alter nothing: the IR8A build's
// work rows (every column, in key order, as text), the run's messages and the
// Income Tax Format files of the main company and of its sub-company. Compare
// with `diff -r`. The demo's main company has employees whose nationality the
// user has yet to map, so its run logs them and keeps no file; with --fixed
// the tool first makes the fixes a user makes in the code set-up and the
// check grids, and the main company's files are written too. With --recalc
// the CPF recalculation runs first and the year-to-date records it wrote are
// dumped (YTDEMPL.tsv), so a change to the engine shows in them and in the
// IR8S file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "computation/cpf_recalc.h"
#include "computation/data_module3.h"
#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "submission/income_tax_run.h"
#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kUser = "PAYROLL1";

void DumpWorkRows(db::Connection& c, const std::string& file)
{
    std::ofstream out(file, std::ios::binary);
    db::Query q(c);
    q.SetSql("SELECT * FROM IR8AR WHERE USERID = '" + std::string(kUser) + "' ORDER BY TYPE, EMPCODE");
    q.Open();
    for (int i = 0; i < q.FieldCount(); ++i) out << q.Fields(i).FieldName() << (i + 1 < q.FieldCount() ? "\t" : "\n");
    for (; !q.Eof(); q.Next())
        for (int i = 0; i < q.FieldCount(); ++i) out << q.Fields(i).AsString() << (i + 1 < q.FieldCount() ? "\t" : "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    bool fixed = false, recalc = false, usage = argc < 2;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fixed") fixed = true;
        else if (a == "--recalc") recalc = true;
        else usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: demo_outputs OUTFOLDER [--fixed] [--recalc]\n");
        return 2;
    }
    const fs::path outRoot = fs::absolute(argv[1]);
    fs::create_directories(outRoot);
    const fs::path root = outRoot / "root";
    fs::remove_all(root);
    demo::WriteDataRoot(root.string());

    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root.string(), "DEMO"));
    c.Connect();
    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.ActiveCompanyCode = "DEMO";
    state.MultiCompany = true;
    state.HideWageMode = "N";
    shell::RebuildUserServiceTable(c, kUser, state.BasisYearNo);
    if (fixed)
        c.ExecuteScript(
            "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
            "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
    bench::CountingDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);

    int failures = 0;
    if (recalc) {
        computation::CpfRecalculation cpf(c, state, {});
        if (!cpf.Check().empty()) ++failures;
        cpf.ReadEmployees();
        while (cpf.RunBatch() > 0) {
        }
        std::ofstream out(outRoot / "YTDEMPL.tsv", std::ios::binary);
        for (const std::string& w : cpf.Notices()) out << "notice\t" << w << "\n";
        out << "warnings\t" << cpf.Warnings().size() << "\n";
        db::Query q(c);
        q.SetSql("SELECT * FROM YTDEMPL ORDER BY EMPCODE, PERIOD, CYCLE");
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i) out << q.Fields(i).FieldName() << (i + 1 < q.FieldCount() ? "\t" : "\n");
        for (; !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i)
                out << q.Fields(i).AsString() << (i + 1 < q.FieldCount() ? "\t" : "\n");
    }
    for (const std::string company : {"", "DEMOSVC"}) {
        state.SubCompanyCode = company;
        const fs::path out = outRoot / (company.empty() ? "main" : company);
        fs::create_directories(out);
        {
            run::QuietReporter quiet;
            computation::TDataModule3 dm(c, state, quiet);
            if (dm.GenerateIR8A({}).result != computation::BuildResult::Completed) ++failures;
            DumpWorkRows(c, (out / "IR8AR.tsv").string());
        }
        submission::IncomeTaxFormatOptions o;
        o.ir8aFile = (out / "IR8A.TXT").string();
        o.ir8sFile = (out / "IR8S.TXT").string();
        o.appendix8aFile = (out / "APP8A.TXT").string();
        o.supplementFile = (out / "SUPP.TXT").string();
        o.appendix8bBase = (out / "APP8B.TXT").string();
        o.writeSupplement = true;
        run::QuietReporter quiet;
        submission::IncomeTaxFormatRun run(c, state, o, quiet);
        const auto result = run.GenerateTextFiles();
        std::ofstream log(out / "messages.txt", std::ios::binary);
        log << "outcome " << static_cast<int>(result.outcome) << "\n";
        for (const std::string& m : run.ErrorListing()) log << m << "\n";
        DumpWorkRows(c, (out / "IR8AR-after-files.tsv").string());
    }
    fs::remove_all(root);
    std::printf("written to %s%s\n", outRoot.c_str(), failures ? " (a build did not complete)" : "");
    return failures ? 1 : 0;
}
