// The main menu's commands of the later subsystems, wired here so that the
// shell includes none of them (shell/menu_commands.h).
#pragma once

namespace app {

// Fills shell::RegisteredMenuCommands(); before the main menu is made.
void RegisterMenuCommands();

}  // namespace app
