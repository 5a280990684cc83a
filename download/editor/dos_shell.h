// The DOS shell command of the editor's File menu.
#pragma once

// Gives the terminal to the command interpreter (COMSPEC, else SHELL) until
// the user leaves it with EXIT, then redraws the application.
void DosShell();
