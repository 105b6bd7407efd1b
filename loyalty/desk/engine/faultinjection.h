#pragma once

#include <QtGlobal>

struct sqlite3;

// Makes one chosen step of the database engine or of a file write fail, so that a test can run
// an operation with the fault at every step it passes in turn and see what is kept. Nothing of it
// runs unless a test arms it: the hooks below are one pointer test each while it is off.
//
// Faults at a write, and a lock at a commit, reach only connections opened after install().
class FaultInjection
{
public:
    enum class Kind
    {
        Lock,     // another program holds the file past the busy timeout: SQLITE_BUSY
        DiskFull, // SQLITE_FULL; a file's write fails with ENOSPC
        IoError,  // SQLITE_IOERR; a file's write fails with EIO
    };
    enum class Point
    {
        Statement, // a statement run on any connection (a rollback is never refused)
        Commit,    // the commit of a write transaction; a lock here is the engine's own busy
                   // wait on another program's reader, without the wait
        Write,     // a write, truncation or sync of the database file or its journal, or a step
                   // of a file written whole: a write, its flush and sync, its rename. A lock
                   // never stops a write: Lock at Write counts and fails nothing
    };
    static constexpr int PointCount = 3;

    // Puts the engine's wrapper of the default file system in place, once.
    static void install();
    // Counts the points passed from now on and fails the k-th of point with kind (k from 1; 0
    // fails none, for a run that only counts); persistent: that one and every later one.
    static void arm(Kind kind, Point point, int k, bool persistent = false);
    static void disarm();
    // Points of that kind passed since arm().
    static int pointsSeen(Point point);
    // Whether the fault has been met since arm().
    static bool fired();

    // Hooks of the engine and of the file writes.
    static bool active() { return s_state != nullptr; }
    // The engine result code to refuse the statement with, or 0.
    static int atStatement(const char *sql);
    // The error number to fail the file step with, or 0.
    static int atFileStep();
    // A new connection's commits are counted once install() has run.
    static void attach(sqlite3 *db);
    // The code of the commit refused by the fault just now (the engine reports it as refused by
    // the commit hook), or 0.
    static int takeCommitFault();

    struct State;

private:
    friend struct FaultFileSystem;
    static State *s_state;
};
