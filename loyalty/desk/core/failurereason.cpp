/*
 * Turns failures into one sentence for shop staff and logs the fuller detail for standard error.
 * FailureReason sorts a DbError by its engine code first, then its system error number, then its
 * own description; any other exception gives its what() text. EngineReason maps the engine's
 * primary code to a sentence. Where the extended code or the system error says more, it looks at
 * them, and otherwise it falls back to the engine's text. SystemReason maps errno values to fixed
 * sentences and falls back to strerror. LogFailure writes what the sentences leave out.
 */
#include "failurereason.h"

#include "desk/engine/dberror.h"

#include <QDebug>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace {

const QString Busy = QStringLiteral("Another program is using the database.");

// A sentence from the system's own words, for an error number no case below names.
QString systemWords(int error)
{
    // strerror's words come in the local 8-bit encoding. The first letter is raised and a full
    // stop added, so the result reads like the fixed sentences.
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text + u'.';
}

QString ioReason(int systemError)
{
    // A zero or plain EIO error number gets the database-specific disk sentence. Any other number,
    // such as ENOSPC behind a failed write, is worded by SystemReason.
    switch (systemError) {
    case 0:
    case EIO:
        break;
    default:
        return SystemReason(systemError);
    }
    return QStringLiteral("The disk could not read or write the database file.");
}

} // namespace

QString SystemReason(int error)
{
    // 0 gives "", so there is no system reason to show.
    switch (error) {
    case 0:
        return QString();
    case ENOSPC:
        return QStringLiteral("The disk is full.");
    case EDQUOT:
        return QStringLiteral("The disk space this user may take is used up.");
    case EFBIG:
        return QStringLiteral("The file has grown to the largest size the system allows.");
    case EROFS:
        return QStringLiteral("The disk is read-only.");
    case EACCES:
    case EPERM:
        return QStringLiteral("The system does not allow the program to use the file or its folder.");
    case ENOENT:
        return QStringLiteral("The file or its folder does not exist.");
    case EISDIR:
        return QStringLiteral("It is a folder, not a file.");
    case ENOTDIR:
        return QStringLiteral("A part of its path is not a folder.");
    case EIO:
        return QStringLiteral("The disk could not read or write it.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Another program is using the file.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many files are open.");
    case ENAMETOOLONG:
        return QStringLiteral("The file's name is too long.");
    case ENOMEM:
        return QStringLiteral("The computer ran out of memory.");
    default:
        return systemWords(error);
    }
}

QString EngineReason(int engineCode, int systemError, const QString &engineText)
{
    // The low byte of an extended result code is its primary code. SQLITE_IOERR_NOMEM therefore
    // lands in the SQLITE_IOERR case, and that case tells it apart by the full code.
    switch (engineCode & 0xff) {
    case SQLITE_OK:
        return QString();
    case SQLITE_FULL:
        return QStringLiteral("The disk is full.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return Busy;
    case SQLITE_READONLY:
        // The inner switches compare the full extended code. An extended code they do not name
        // gets the general sentence of its primary code.
        switch (engineCode) {
        case SQLITE_READONLY_DBMOVED:
            return QStringLiteral("The database file was moved or deleted while the program was using it.");
#ifdef SQLITE_READONLY_DIRECTORY
        // Compiled only where the engine's header defines this code.
        case SQLITE_READONLY_DIRECTORY:
            return QStringLiteral("The folder that holds the database is read-only.");
#endif
        default:
            return QStringLiteral("The database file is read-only.");
        }
    case SQLITE_IOERR:
        if (engineCode == SQLITE_IOERR_NOMEM)
            return QStringLiteral("The computer ran out of memory.");
        return ioReason(systemError);
    case SQLITE_CORRUPT:
        return QStringLiteral("The database file is damaged.");
    case SQLITE_NOTADB:
        return QStringLiteral(
            "The file is not a Brightstub Loyalty database, or it was made with another password.");
    case SQLITE_CANTOPEN:
        // When the open failed with a system error number, for example ENOENT, SystemReason says
        // why. Without one, the general sentence stands.
        if (systemError != 0)
            return SystemReason(systemError);
        return QStringLiteral("The database file could not be opened.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("The system does not allow the program to use the database file.");
    case SQLITE_NOMEM:
        return QStringLiteral("The computer ran out of memory.");
    case SQLITE_CONSTRAINT:
        switch (engineCode) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return QStringLiteral("Another record already holds a value that only one may hold.");
        case SQLITE_CONSTRAINT_NOTNULL:
            return QStringLiteral("A value that must be given is missing.");
        case SQLITE_CONSTRAINT_CHECK:
            return QStringLiteral("A value is outside what the database takes.");
        default:
            return QStringLiteral("The change breaks one of the database's rules.");
        }
    case SQLITE_TOOBIG:
        return QStringLiteral("A value is too large for the database.");
    case SQLITE_MISMATCH:
        return QStringLiteral("A value is not of the kind the database takes there.");
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        return QStringLiteral("The database broke the operation off.");
    case SQLITE_SCHEMA:
        return QStringLiteral("The database's layout changed while the program was using it.");
    default:
        break;
    }
    // The engine reads a damaged page of the file's own layout as a layout it cannot make sense of.
    if (engineText.contains(QLatin1String("malformed")))
        return QStringLiteral("The database file is damaged.");
    // A table or column the program needs is not in the file: an old or foreign layout.
    if (engineText.contains(QLatin1String("no such ")) ||
        engineText.contains(QLatin1String(" has no column ")))
        return QStringLiteral("The database does not have the layout this version of the program needs (%1).")
            .arg(engineText);
    // For codes with no case, the engine's own text goes inside a general sentence. When no text
    // was given, sqlite3_errstr supplies the engine's standard wording for the code.
    const QString words = engineText.isEmpty() ? QString::fromUtf8(sqlite3_errstr(engineCode)) : engineText;
    return QStringLiteral("The database refused the operation (%1).").arg(words);
}

QString FailureReason(const std::exception &e)
{
    // A DbError with an engine code is worded by EngineReason, which also gets its system error
    // and description. With only a system error, SystemReason words it. With neither, its
    // description is the sentence.
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        if (db->engineCode() != 0)
            return EngineReason(db->engineCode(), db->systemError(), db->description());
        if (db->systemError() != 0)
            return SystemReason(db->systemError());
        return db->description();
    }
    return QString::fromStdString(e.what());
}

void LogFailure(const QString &what, const std::exception &e)
{
    // Starts from what(), then adds the engine code, the system's words and the failed statement,
    // each only when present. This is where the statement the clerk never sees is kept.
    QString detail = QString::fromStdString(e.what());
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        if (db->engineCode() != 0)
            detail += QStringLiteral(" [engine code %1]").arg(db->engineCode());
        if (db->systemError() != 0)
            detail += QStringLiteral(" [%1]").arg(QString::fromLocal8Bit(std::strerror(db->systemError())));
        if (!db->statement().isEmpty())
            detail += QStringLiteral(" in: ") + db->statement();
    }
    // noquote prints the strings without the quotes and escaping QDebug would otherwise add.
    qWarning().noquote() << what << detail;
}
