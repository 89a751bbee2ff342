// yearend-password-hash: the stored form of the supervisor's password, for
// the administrator to put into the installation's secrets.ini. Reads the
// password from its input (not shown when typed at a terminal) and prints
//   SupervisorPassword=$argon2id$...
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "shell/data_root.h"

int main()
{
    termios saved {};
    const bool terminal = ::isatty(0) && ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        std::fprintf(stderr, "Supervisor password: ");
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        ::tcsetattr(0, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::fprintf(stderr, "No password given; nothing printed.\n");
        return 1;
    }
    std::printf("SupervisorPassword=%s\n", shell::SupervisorPasswordHash(password).c_str());
    return 0;
}
