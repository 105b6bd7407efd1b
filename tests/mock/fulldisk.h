/*
 * Lets tests meet a full disk without filling one. install() puts a wrapping file system in place,
 * open() wraps each file the default one opens, and write() checks the static state set by arm()
 * and refuseFromWrite() before passing a write on or answering SQLITE_FULL. Every other file call
 * goes straight through to the wrapped file.
 */
#pragma once

#include <sqlite3.h>

// A file system that runs out of room on demand: wraps the default one and, while armed,
// refuses the writes it is told to refuse with SQLITE_FULL. Installed, it is every new
// connection's file system.
class FullDisk
{
public:
    enum class Refuse
    {
        Nothing,
        GrowingAnyFile,
        DatabaseFile,
        FromWrite // the k-th write from now and every one after it (refuseFromWrite)
    };

    static void install()
    {
        // After the first call the default file system is this one itself, so copying it again
        // would point base at vfs and make open() call itself.
        static bool done = false;
        if (done)
            return;
        done = true;
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "fulldisk";
        // SQLite gives each open file szOsFile bytes: the File header comes first and the default
        // file system's own file object follows it.
        vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
    static void arm(Refuse what) { refuse = what; }
    // The disk fills up at the k-th write from now, counting every file's writes.
    static void refuseFromWrite(int k)
    {
        writesLeft = k - 1;
        refused = false;
        refuse = Refuse::FromWrite;
    }
    // Whether a write has been refused since refuseFromWrite().
    static bool refusedAny() { return refused; }

private:
    struct File
    {
        sqlite3_file base;
        bool database;
        // this + 1 is the first byte after the header, the space the enlarged szOsFile reserved
        // for the wrapped file.
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    static File *file(sqlite3_file *f) { return reinterpret_cast<File *>(f); }

    static int open(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        File *own = file(f);
        // Only the main database file is marked; journals and temporary files are not, and
        // Refuse::DatabaseFile goes by this mark alone.
        own->database = flags & SQLITE_OPEN_MAIN_DB;
        const int rc = base->xOpen(base, name, own->real(), flags, outFlags);
        // If pMethods is set, SQLite calls xClose even after a failed open, so it is cleared to
        // keep a half-opened wrapper from being closed.
        if (rc != SQLITE_OK || !own->real()->pMethods) {
            own->base.pMethods = nullptr;
            return rc;
        }
        // One shared table starts as a copy of the wrapped file's methods. Each entry then unwraps
        // the File and calls the wrapped file, so write is the only call whose behaviour changes.
        methods = *own->real()->pMethods;
        methods.xClose = [](sqlite3_file *f) { return file(f)->real()->pMethods->xClose(file(f)->real()); };
        methods.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 at) {
            return file(f)->real()->pMethods->xRead(file(f)->real(), b, n, at);
        };
        methods.xWrite = write;
        methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
            return file(f)->real()->pMethods->xTruncate(file(f)->real(), size);
        };
        methods.xSync = [](sqlite3_file *f, int flags) {
            return file(f)->real()->pMethods->xSync(file(f)->real(), flags);
        };
        methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
            return file(f)->real()->pMethods->xFileSize(file(f)->real(), size);
        };
        methods.xLock = [](sqlite3_file *f, int l) {
            return file(f)->real()->pMethods->xLock(file(f)->real(), l);
        };
        methods.xUnlock = [](sqlite3_file *f, int l) {
            return file(f)->real()->pMethods->xUnlock(file(f)->real(), l);
        };
        methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
            return file(f)->real()->pMethods->xCheckReservedLock(file(f)->real(), out);
        };
        methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
            return file(f)->real()->pMethods->xFileControl(file(f)->real(), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file *f) {
            return file(f)->real()->pMethods->xSectorSize(file(f)->real());
        };
        methods.xDeviceCharacteristics = [](sqlite3_file *f) {
            return file(f)->real()->pMethods->xDeviceCharacteristics(file(f)->real());
        };
        // Rollback-journal files only: no shared memory, no memory mapping.
        methods.iVersion = 1;
        own->base.pMethods = &methods;
        return rc;
    }

    static int write(sqlite3_file *f, const void *data, int n, sqlite3_int64 at)
    {
        File *own = file(f);
        sqlite3_int64 size = 0;
        own->real()->pMethods->xFileSize(own->real(), &size);
        // GrowingAnyFile refuses only writes that would lengthen a file. With a 4096-byte file,
        // 1024 bytes at offset 4096 end at 5120 and are refused, while the same write at offset 0
        // goes through. DatabaseFile refuses every write to the main database file, so journal
        // writes still pass.
        if ((refuse == Refuse::GrowingAnyFile && at + n > size) ||
            (refuse == Refuse::DatabaseFile && own->database))
            return SQLITE_FULL;
        // With refuseFromWrite(3), writesLeft starts at 2. The first two writes pass and bring it
        // to 0, and the third is refused. Nothing lowers it further, so every later write is
        // refused as well.
        if (refuse == Refuse::FromWrite) {
            if (writesLeft == 0) {
                refused = true;
                return SQLITE_FULL;
            }
            --writesLeft;
        }
        return own->real()->pMethods->xWrite(own->real(), data, n, at);
    }

    static inline sqlite3_vfs *base = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    // Shared by every wrapped file and connection, so a refusal holds until arm() or
    // refuseFromWrite() changes it.
    static inline Refuse refuse = Refuse::Nothing;
    static inline int writesLeft = 0;
    static inline bool refused = false;
};
