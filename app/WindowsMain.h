#pragma once

// The windows' half of the program's main block. The program itself links Qt Core alone, so that
// its command line loads nothing of Qt Gui or Widgets; the main window and the history window
// live in a library of their own beside the program, which the main block loads by name, and
// finds this entry point in, only when it opens a window.
//
//     int tarnwickWindowsMain(int argc, char *argv[]);   // the exit status
//
// It takes the system's requests to end over (the library holds a copy of that unit of its
// own, which the window subscribes to), makes the application object, which takes Qt's own
// options, and opens the window the arguments left ask for: the main window, the history window
// for `history --window [--connection NAME]...`, or for anything else the command line, which
// refuses it.
#define TARNWICK_WINDOWS_MAIN "tarnwickWindowsMain"

using TarnwickWindowsMain = int (*)(int argc, char *argv[]);
