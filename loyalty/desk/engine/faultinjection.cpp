#include "faultinjection.h"

#include <QByteArray>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>

struct FaultInjection::State
{
    Kind kind = Kind::Lock;
    Point point = Point::Statement;
    int k = 0;
    bool persistent = false;
    std::array<int, PointCount> seen{};
    bool fired = false;
    // A lock met at a commit: the write lock is refused until the unit lets its locks go.
    bool refuseExclusive = false;
    int commitFault = 0;
};

FaultInjection::State *FaultInjection::s_state = nullptr;

namespace {

// True when this point is the one to fail; counts it either way.
bool meet(FaultInjection::State &s, FaultInjection::Point point)
{
    const int n = ++s.seen[size_t(point)];
    if (s.point != point || s.k <= 0 || (s.persistent ? n < s.k : n != s.k))
        return false;
    s.fired = true;
    return true;
}

// The wrapper of the default file system: every file method goes to the real one, writes,
// truncations and syncs by way of the count.
struct File
{
    sqlite3_file base;
    bool mainDb;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs{};
sqlite3_io_methods g_methods{};

File *own(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

sqlite3_file *real(sqlite3_file *f)
{
    return own(f)->real();
}

int writeFault(FaultInjection::State *s, int ioCode)
{
    if (!s || !meet(*s, FaultInjection::Point::Write))
        return SQLITE_OK;
    switch (s->kind) {
    case FaultInjection::Kind::DiskFull:
        return SQLITE_FULL;
    case FaultInjection::Kind::IoError:
        return ioCode;
    case FaultInjection::Kind::Lock:
        break;
    }
    return SQLITE_OK;
}

} // namespace

// Reached from the file system's methods, which see the state only through here.
struct FaultFileSystem
{
    static FaultInjection::State *state() { return FaultInjection::s_state; }

    static int write(sqlite3_file *f, const void *data, int n, sqlite3_int64 at)
    {
        if (const int rc = writeFault(state(), SQLITE_IOERR_WRITE))
            return rc;
        return real(f)->pMethods->xWrite(real(f), data, n, at);
    }
    static int truncate(sqlite3_file *f, sqlite3_int64 size)
    {
        if (const int rc = writeFault(state(), SQLITE_IOERR_TRUNCATE))
            return rc;
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int sync(sqlite3_file *f, int flags)
    {
        if (const int rc = writeFault(state(), SQLITE_IOERR_FSYNC))
            return rc;
        return real(f)->pMethods->xSync(real(f), flags);
    }
    // A commit takes the file for itself before anything else of it, the commit hook included:
    // this is where another program's reader stops the k-th one. The engine waits for it (at
    // once, see sleep) and the commit fails as busy with its transaction still open; the reader
    // is gone once the unit lets its locks go.
    static int lock(sqlite3_file *f, int level)
    {
        FaultInjection::State *s = state();
        if (s && own(f)->mainDb && level >= SQLITE_LOCK_EXCLUSIVE) {
            const int next = s->seen[size_t(FaultInjection::Point::Commit)] + 1;
            if (!s->refuseExclusive && s->kind == FaultInjection::Kind::Lock &&
                s->point == FaultInjection::Point::Commit && s->k > 0 &&
                (s->persistent ? next >= s->k : !s->fired && next == s->k)) {
                // Refused, the commit never reaches the hook: it is counted here.
                ++s->seen[size_t(FaultInjection::Point::Commit)];
                s->fired = true;
                s->refuseExclusive = true;
            }
            if (s->refuseExclusive)
                return SQLITE_BUSY;
        }
        return real(f)->pMethods->xLock(real(f), level);
    }
    static int unlock(sqlite3_file *f, int level)
    {
        FaultInjection::State *s = state();
        if (s && own(f)->mainDb && level <= SQLITE_LOCK_SHARED)
            s->refuseExclusive = false;
        return real(f)->pMethods->xUnlock(real(f), level);
    }
    // The busy wait on a lock that the fault holds passes at once.
    static int sleep(sqlite3_vfs *, int microseconds)
    {
        if (state())
            return microseconds;
        return g_base->xSleep(g_base, microseconds);
    }

    static int open(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        File *file = own(f);
        file->mainDb = flags & SQLITE_OPEN_MAIN_DB;
        const int rc = g_base->xOpen(g_base, name, file->real(), flags, outFlags);
        if (!file->real()->pMethods) {
            file->base.pMethods = nullptr;
            return rc;
        }
        if (g_methods.iVersion == 0) {
            g_methods = *file->real()->pMethods;
            // Rollback journals only: no shared memory, no memory mapping to pass on.
            g_methods.iVersion = 1;
            g_methods.xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); };
            g_methods.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 at) {
                return real(f)->pMethods->xRead(real(f), b, n, at);
            };
            g_methods.xWrite = write;
            g_methods.xTruncate = truncate;
            g_methods.xSync = sync;
            g_methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
                return real(f)->pMethods->xFileSize(real(f), size);
            };
            g_methods.xLock = lock;
            g_methods.xUnlock = unlock;
            g_methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            g_methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            g_methods.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
            g_methods.xDeviceCharacteristics = [](sqlite3_file *f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
        }
        file->base.pMethods = &g_methods;
        return rc;
    }
};

namespace {

// Counts the commits that got the file; fails the k-th with a full disk or an I/O error.
int commitHook(void *)
{
    FaultInjection::State *s = FaultFileSystem::state();
    if (!s)
        return 0;
    if (s->kind == FaultInjection::Kind::Lock) {
        ++s->seen[size_t(FaultInjection::Point::Commit)];
        return 0;
    }
    if (!meet(*s, FaultInjection::Point::Commit))
        return 0;
    switch (s->kind) {
    case FaultInjection::Kind::Lock:
        return 0;
    case FaultInjection::Kind::DiskFull:
        s->commitFault = SQLITE_FULL;
        return 1;
    case FaultInjection::Kind::IoError:
        s->commitFault = SQLITE_IOERR;
        return 1;
    }
    return 0;
}

} // namespace

void FaultInjection::install()
{
    if (g_base)
        return;
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    g_vfs.iVersion = qMin(g_base->iVersion, 3);
    g_vfs.zName = "faultinjection";
    g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
    g_vfs.xOpen = FaultFileSystem::open;
    g_vfs.xSleep = FaultFileSystem::sleep;
    sqlite3_vfs_register(&g_vfs, 1);
}

void FaultInjection::arm(Kind kind, Point point, int k, bool persistent)
{
    install();
    delete s_state;
    s_state = new State;
    s_state->kind = kind;
    s_state->point = point;
    // A file's write never waits for a lock.
    s_state->k = kind == Kind::Lock && point == Point::Write ? 0 : k;
    s_state->persistent = persistent;
}

void FaultInjection::disarm()
{
    delete s_state;
    s_state = nullptr;
}

int FaultInjection::pointsSeen(Point point)
{
    return s_state ? s_state->seen[size_t(point)] : 0;
}

bool FaultInjection::fired()
{
    return s_state && s_state->fired;
}

int FaultInjection::atStatement(const char *sql)
{
    if (!s_state)
        return 0;
    // A rollback writes nothing new: the disk has room for it and no reader stops it.
    while (*sql == ' ' || *sql == '\n')
        ++sql;
    if (qstrnicmp(sql, "ROLLBACK", 8) == 0)
        return 0;
    if (!meet(*s_state, Point::Statement))
        return 0;
    switch (s_state->kind) {
    case Kind::Lock:
        return SQLITE_BUSY;
    case Kind::DiskFull:
        return SQLITE_FULL;
    case Kind::IoError:
        return SQLITE_IOERR;
    }
    return 0;
}

int FaultInjection::atFileStep()
{
    if (!s_state || !meet(*s_state, Point::Write))
        return 0;
    switch (s_state->kind) {
    case Kind::DiskFull:
        return ENOSPC;
    case Kind::IoError:
        return EIO;
    case Kind::Lock:
        break;
    }
    return 0;
}

void FaultInjection::attach(sqlite3 *db)
{
    if (g_base)
        sqlite3_commit_hook(db, commitHook, nullptr);
}

int FaultInjection::takeCommitFault()
{
    if (!s_state)
        return 0;
    const int code = s_state->commitFault;
    s_state->commitFault = 0;
    return code;
}
