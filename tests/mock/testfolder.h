#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary program folder (LOYALTY_HOME) holding a fresh copy of the shipped database,
// or of an old-layout one. Opens it as the program's connection with its settings loaded
// when asked. Puts LOYALTY_HOME back when it goes.
class TestFolder
{
public:
    enum class Db { Shipped, Old, None };

    explicit TestFolder(Db db = Db::Shipped);
    ~TestFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString databasePath() const { return file(QStringLiteral("loyalty.mdb")); }
    void writeFile(const QString &name, const QByteArray &content) const;

    // Opens DbConnection on the folder's database and loads Settings.
    void openDatabase() const;

    // A new database of the given layout at path (for tests that need a second file).
    static void makeDatabase(const QString &path, Db layout);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
};
