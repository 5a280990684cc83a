// The program ended by a signal (SIGTERM, SIGHUP, SIGQUIT, SIGINT): nothing
// the user made is lost, and the terminal and the port are given back.
#pragma once

// Catches the stop signals and has the event wait wake on them. At the next
// wait the program keeps every modified editor window's text in a recovery
// file, saves the settings as at Alt-X, closes the port, restores the
// terminal, says on stderr what it kept and ends with 128 + the signal.
void CatchStopSignals();
