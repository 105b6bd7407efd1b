#pragma once

#include <QString>
#include <QtGlobal>

#include <stdexcept>

// A failed database operation, numbered as the desk's callers expect: they test for
// DbError::Fail (a broken unique key, a locked or exclusively held file) and
// DbError::ErrorsOccurred (a value the column refuses).
class DbError : public std::runtime_error
{
public:
    static constexpr quint32 Fail = 0x80004005u;
    static constexpr quint32 ErrorsOccurred = 0x80040E21u;
    static constexpr quint32 ErrorsInCommand = 0x80040E14u;
    static constexpr quint32 ItemNotFound = 0x800A0CC1u;
    static constexpr quint32 NoCurrentRecord = 0x800A0BCDu;
    static constexpr quint32 NotOpen = 0x800A0E78u;
    static constexpr quint32 NotADatabase = 0x80004006u;
    // A write that found its row changed or removed since it was read (ConflictError).
    static constexpr quint32 Conflict = 0x80040E38u;

    DbError(quint32 number, const QString &description, int engineCode = 0)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description),
          m_engineCode(engineCode)
    {
    }

    quint32 number() const { return m_number; }
    const QString &description() const { return m_description; }
    // The engine's extended result code when the engine refused the operation, else 0. Fail
    // covers a broken key, a lock and a full disk alike; this tells them apart.
    int engineCode() const { return m_engineCode; }
    // The statement the engine refused, for the log: never shown to the user.
    const QString &statement() const { return m_statement; }
    void setStatement(const QString &statement) { m_statement = statement; }
    // The system's error number behind a failed read or write of the file, else 0.
    int systemError() const { return m_systemError; }
    void setSystemError(int error) { m_systemError = error; }
    // The database file the failure met, where a connection's statement failed.
    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

private:
    quint32 m_number;
    QString m_description;
    int m_engineCode;
    QString m_statement;
    QString m_path;
    int m_systemError = 0;
};

// A write that found what it depends on changed or removed since it was read, by another
// program on the file (a second counter, the back office): nothing of it was written. The
// caller tells the person and shows what the file holds now.
class ConflictError : public DbError
{
public:
    enum class Kind
    {
        Changed,
        Removed
    };

    ConflictError(Kind kind, const QString &description) : DbError(Conflict, description), m_kind(kind) {}

    Kind kind() const { return m_kind; }
    bool removed() const { return m_kind == Kind::Removed; }

private:
    Kind m_kind;
};
