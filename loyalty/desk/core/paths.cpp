/*
 * Finds the program's files: the program folder is LOYALTY_HOME when that is set and not empty,
 * else the executable's folder, and ProgramFile joins a name onto it with one slash between.
 * ReadIni scans an ini file line by line for one key of one section, and GetDatabasePath uses it
 * to read loyalty.ini's [Loyalty] Path and turn it into a full path to an .mdb file.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

QString ProgramFolder()
{
    const QString home = qEnvironmentVariable("LOYALTY_HOME");
    if (!home.isEmpty())
        return home;
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString &name)
{
    QString folder = ProgramFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + name;
}

QString ReadIni(const QString &section, const QString &key, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const int close = line.indexOf(u']');
            // A header without "]" takes the rest of the line as its name, so "[Loyalty" still
            // matches Loyalty.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" splits the line, so a value may hold "=", and the first matching key of
        // the section wins.
        const int eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are removed only as a matching pair: "'data'" gives data, while "'data" stays as
        // it is.
        if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                                  (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.mid(1, value.size() - 2);
        return value.left(254);
    }
    return QString();
}

QString GetDatabasePath()
{
    QString p = ReadIni(QStringLiteral("Loyalty"), QStringLiteral("Path"),
                        ProgramFile(QStringLiteral("loyalty.ini")));
    if (p.isEmpty())
        return ProgramFile(QStringLiteral("loyalty.mdb"));
    // A relative path belongs to the program folder, wherever the program was started from.
    if (QDir::isRelativePath(p))
        p = QDir::cleanPath(QDir(ProgramFolder()).filePath(p));
    // The extension is compared without case, so "shop.MDB" is kept, while "data" becomes
    // "<program folder>/data/loyalty.mdb".
    if (p.toLower().endsWith(QLatin1String(".mdb")))
        return p;
    return p.endsWith(u'/') ? p + QStringLiteral("loyalty.mdb") : p + QStringLiteral("/loyalty.mdb");
}
