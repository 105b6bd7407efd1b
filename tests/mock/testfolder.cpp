/*
 * Gives each test its own program folder. The constructor points LOYALTY_HOME at a temporary
 * directory and fills in a database, and openDatabase() opens it and loads settings. The
 * destructor closes the recordset and connection and clears settings before restoring
 * LOYALTY_HOME, while the folder still exists.
 */
#include "testfolder.h"

#include "desk/core/database.h"
#include "desk/core/settings.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

TestFolder::TestFolder(Db db)
{
    // Both whether the variable was set and its value are kept, so an unset variable is unset
    // again rather than left set to empty.
    m_hadHome = qEnvironmentVariableIsSet("LOYALTY_HOME");
    m_oldHome = qgetenv("LOYALTY_HOME");
    qputenv("LOYALTY_HOME", m_dir.path().toUtf8());
    if (db != Db::None)
        makeDatabase(databasePath(), db);
}

TestFolder::~TestFolder()
{
    DbRecordset().close();
    DbConnection().close();
    Settings().clear();
    if (m_hadHome)
        qputenv("LOYALTY_HOME", m_oldHome);
    else
        qunsetenv("LOYALTY_HOME");
}

void TestFolder::makeDatabase(const QString &path, Db layout)
{
    // QFile::copy does not overwrite an existing file, so any earlier file at path is removed
    // first.
    QFile::remove(path);
    if (layout == Db::Shipped) {
        if (!QFile::copy(QStringLiteral(LOYALTY_SHIPPED_DB), path))
            qFatal("cannot copy the shipped database to %s", qPrintable(path));
        // Owner read and write are set so the copy can be opened for writing, whatever the source
        // file's bits are.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    const int rc = QProcess::execute(QStringLiteral(LOYALTY_MAKEDB), {QStringLiteral("--old"), path});
    if (rc != 0)
        qFatal("makedb --old failed for %s", qPrintable(path));
}

void TestFolder::writeFile(const QString &name, const QByteArray &content) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file(name)));
    f.write(content);
}

void TestFolder::openDatabase() const
{
    DbConnection().open(databasePath(), DatabasePassword());
    LoadSettings();
}
