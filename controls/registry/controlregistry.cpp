#include "controlregistry.h"

#include <QMap>

namespace ControlRegistry {

static QMap<QString, Factory> &factories()
{
    static QMap<QString, Factory> f;
    return f;
}

void registerControl(const QString &classId, Factory factory)
{
    factories().insert(classId, std::move(factory));
}

QWidget *create(const QString &classId, QWidget *parent)
{
    const auto it = factories().constFind(classId);
    return it == factories().constEnd() ? nullptr : (*it)(parent);
}

QStringList classIds()
{
    return factories().keys();
}

} // namespace ControlRegistry
