/*
 * Holds the one process-wide MenuCommands set, made on first use.
 */
#include "shell/menu_commands.h"

namespace shell {

MenuCommands& RegisteredMenuCommands()
{
    static MenuCommands commands;
    return commands;
}

}  // namespace shell
