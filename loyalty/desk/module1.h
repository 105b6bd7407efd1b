#pragma once

#include <QStringList>

// The program's start: command line, marker file, single copy, database, upgrades, splash.
// Returns -1 when the program goes on in the event loop, else the exit code to end with.
int StartProgram(const QStringList &arguments);
// StartProgram, then the event loop.
int Main(const QStringList &arguments);

// The exit routine of the main window's closing: releases the database, hides the main
// window and ends the program.
void CloseApplication();
// Ends the program at once, asking nothing (the terminate marker's way out).
void EndProgram();
// True once the program has been ended (tests look at it; the event loop has quit).
bool ProgramEnded();
void ResetProgramEnded();

// "v.1-0-0": major, minor and revision of the program.
QString VersionText();
