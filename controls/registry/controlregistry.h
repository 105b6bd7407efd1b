#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Creates the library's controls by class identifier ("OrvenControls.HyButton").
namespace ControlRegistry {

using Factory = std::function<QWidget *(QWidget *parent)>;

void registerControl(const QString &classId, Factory factory);
// nullptr for an identifier nobody registered.
QWidget *create(const QString &classId, QWidget *parent = nullptr);
QStringList classIds();

} // namespace ControlRegistry
