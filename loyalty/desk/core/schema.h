#pragma once

#include <QString>
#include <QStringList>

class Connection;

// The tables the program ships with. The program itself never creates a table; the build
// makes the shipped database with these, and tests make older layouts with them.
namespace Schema {

enum class Layout {
    Current, // what the build ships
    Old,     // an early shop's file: narrow name columns, no dbupdate, no redeemed, no expiry rows
};

// Creates a new encrypted database file; refuses to overwrite an existing one.
void createDatabase(const QString &path, Layout layout);

// The customers table under the given name, its name and address columns nameWidth wide.
QString customersTable(const QString &tableName, int nameWidth);
// The indexes of the customers table.
QStringList customersIndexes();

} // namespace Schema
