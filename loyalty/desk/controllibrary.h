#pragma once

#include "registry/orvctlinterfaces.h"

#include <QString>
#include <QUuid>

class QWidget;

// The control library the windows host their banners, buttons and sentence editors from. It is
// loaded on first use from the program folder and stays loaded while the program runs; controls
// are created by class identifier through the class objects its DllGetClassObject hands out.
namespace ControlLibrary {

// The library's file, beside the program.
QString path();
// The programmatic identifier the program knows a class by ("OrvenControls.HyButton"), or the
// class identifier's text for one it does not use.
QString className(const QUuid &classId);

// A new control of the class owned by parent, or nullptr with the reason in why.
QWidget *create(const QUuid &classId, QWidget *parent, QString *why = nullptr);

// The message that ends the program when a control of the class cannot be created.
QString fatalMessage(const QUuid &classId, const QString &why);

// The start-up's check that every class the windows use can be created: empty when they can,
// otherwise the fatal message naming the library and the class.
QString check();

} // namespace ControlLibrary
