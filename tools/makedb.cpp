// Makes a new, empty loyalty database: the file the program ships with, or (with --old)
// the layout of an early shop's file for upgrade tests.
#include "desk/core/schema.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Schema::Layout layout = Schema::Layout::Current;
    if (args.removeAll(QStringLiteral("--old")) > 0)
        layout = Schema::Layout::Old;
    QTextStream out(stdout), err(stderr);
    const char *const usage = "usage: makedb [--old] FILE\n";
    // Asked for, the usage is the answer; any other option it does not know is an error, and never
    // a file of that name.
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")}) {
        out << usage;
        return 0;
    }
    const bool option =
        std::any_of(args.cbegin(), args.cend(), [](const QString &a) { return a.startsWith(u'-'); });
    if (option || args.size() != 1) {
        err << usage;
        return 2;
    }
    try {
        Schema::createDatabase(args.first(), layout);
    } catch (const DbError &e) {
        err << "makedb: " << e.description() << '\n';
        return 1;
    }
    return 0;
}
