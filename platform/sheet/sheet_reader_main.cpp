// yearend-sheet-reader: reads the first sheet of the workbook on descriptor 3
// and writes its cells (or its error) to descriptor 1, for the program's
// spreadsheet reader (platform/sheet/sheet_reader.h), which starts it afresh
// for each workbook. Before it reads a byte it limits its own memory and
// processor time and makes sure it dies with the program that started it.
//   yearend-sheet-reader COLUMNS UNTIL_EMPTY_A_FROM MEMORY_BYTES CPU_SECONDS PARENT_PID
#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/sheet/sheet_reader.h"

namespace {

long long Arg(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || v < 0) std::_Exit(2);
    return v;
}

void Limit(int resource, rlim_t value)
{
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// Under the address checker a limit on the address space would stop every read.
constexpr bool kLimitMemory = !sheet::detail::kAddressChecked;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(Arg(argv[5]))) return 125;  // the program is gone already
    sheet::Bounds bounds;
    bounds.maxColumns = int(Arg(argv[1]));
    bounds.untilEmptyAFrom = int(Arg(argv[2]));
    if (bounds.maxColumns < 1 || bounds.maxColumns > 16384) return 2;
    if (kLimitMemory) Limit(RLIMIT_AS, rlim_t(Arg(argv[3])));
    const rlimit cpu{rlim_t(Arg(argv[4])), rlim_t(Arg(argv[4]) + 1)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, 0);  // it writes no file

    std::string answer;
    try {
        answer = sheet::detail::ChildAnswer(3, bounds);
    } catch (const std::bad_alloc&) {
        std::_Exit(sheet::kChildOutOfMemory);
    } catch (...) {
        std::_Exit(122);
    }
    for (size_t done = 0; done < answer.size();) {
        const ssize_t n = ::write(1, answer.data() + done, answer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(123);
        done += size_t(n);
    }
    std::_Exit(0);
}
