#include "database.h"

#include "dialogservice.h"
#include "paths.h"
#include "schema.h"
#include "settings.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QFile>

Connection &DbConnection()
{
    static Connection connection;
    return connection;
}

Recordset &DbRecordset()
{
    static Recordset recordset;
    return recordset;
}

QByteArray DatabasePassword()
{
    return QByteArrayLiteral("tallyharborlockword");
}

void LoadSettings()
{
    DbRecordset() = DbConnection().execute(QStringLiteral("SELECT * FROM settings"));
    Settings().clear();
    for (Recordset &rs = DbRecordset(); !rs.eof(); rs.moveNext()) {
        Settings().add(rs.value(QStringLiteral("config_name")).toString(),
                       rs.value(QStringLiteral("config_value")).toString());
        QCoreApplication::processEvents();
    }
    DbRecordset().moveFirst();
}

void ApplyUpgradeLevel1()
{
    Connection &c = DbConnection();
    {
        // The file format cannot change a column's width in place: the table is rebuilt with
        // the wide columns and every row copied across, keys included, as one unit.
        Transaction t(c);
        QStringList oldColumns;
        const Recordset info = c.execute(QStringLiteral("PRAGMA table_info(customers)"));
        for (Recordset r = info; !r.eof(); r.moveNext())
            oldColumns << r.value(QStringLiteral("name")).toString();
        c.executeScript(Schema::customersTable(QStringLiteral("customers_level1"), 128));
        QStringList newColumns;
        const Recordset info2 = c.execute(QStringLiteral("PRAGMA table_info(customers_level1)"));
        for (Recordset r = info2; !r.eof(); r.moveNext())
            newColumns << r.value(QStringLiteral("name")).toString();
        QStringList common;
        for (const QString &col : std::as_const(newColumns))
            if (oldColumns.contains(col, Qt::CaseInsensitive))
                common << u'`' + col + u'`';
        const QString list = common.join(u',');
        c.executeScript(QStringLiteral("INSERT INTO customers_level1 (%1) SELECT %1 FROM customers").arg(list));
        c.executeScript(QStringLiteral("DROP TABLE customers"));
        c.executeScript(QStringLiteral("ALTER TABLE customers_level1 RENAME TO customers"));
        for (const QString &index : Schema::customersIndexes())
            c.executeScript(index);
        c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES ('dbupdate','1')"));
        t.commit();
    }
    SetConfig(QStringLiteral("dbupdate"), QStringLiteral("1"));
    MsgBox(QStringLiteral("Applied database upgrade level 1"));
}

OpenOutcome OpenDatabase()
{
    const QString path = GetDatabasePath();
    if (!QFile::exists(path)) {
        MsgBox(QStringLiteral("Fatal Error - Cannot find database."));
        return OpenOutcome::Missing;
    }
    try {
        DbConnection().open(path, DatabasePassword());
    } catch (const DbError &e) {
        // Going on without a connection would break every later step: say which file and why.
        MsgBox(QStringLiteral("Fatal Error - Cannot open database \"%1\".\r\n%2").arg(path, e.description()),
               MsgButtons::Ok, MsgIcon::Critical);
        return OpenOutcome::Refused;
    }
    try {
        LoadSettings();
        if (LeadingNumber(GetConfig(QStringLiteral("dbupdate"), QString())) < 1)
            ApplyUpgradeLevel1();
    } catch (const std::exception &) {
        // A settings table with a repeated key, or an upgrade that could not finish, stops
        // here as it always has: the upgrade is tried again at the next start.
    }
    return OpenOutcome::Opened;
}
