// Opens the database given, begins a unit, writes in it and exits without ending the unit,
// as a tool does that gives up half-way. The unit must be dropped and the exit stay clean.
#include "desk/core/database.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: exitwithunit shared|own DATABASE\n");
        return 2;
    }
    static Connection own;
    Connection &c = std::strcmp(argv[1], "own") == 0 ? own : DbConnection();
    c.open(QString::fromLocal8Bit(argv[2]), DatabasePassword());
    Transaction unit(c);
    c.executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('1')"));
    std::exit(0);
}
