#pragma once

#include "registry/orvctlinterfaces.h"

#include <QList>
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

// Loads a library file and finds its class-object export: nullptr, with the reason in why, when
// the file is missing, is not a whole library, cannot be loaded or lacks the export. A loaded
// file stays loaded.
OrvenControls::DllGetClassObjectFunction load(const QString &file, QString *why);

// The class objects of a copy of the library's code that this process links (a test's), used
// from now on instead of the library file; nullptr goes back to the file.
void useLinkedClassObjects(OrvenControls::DllGetClassObjectFunction getClassObject);

// A new control of the class owned by parent, or nullptr with the reason in why. A control that
// does not answer every interface the program calls it through (its class's default interface,
// IDispatch, IConnectionPoint and PersistentControl) counts as not created and is destroyed.
QWidget *create(const QUuid &classId, QWidget *parent, QString *why = nullptr);

// The reason given for a control that does not answer the interface with the identifier iid (as
// qobject_cast asks for it), naming the interface.
QString missingInterface(const char *iid);

// The message that ends the program when a control of the class cannot be created.
QString fatalMessage(const QUuid &classId, const QString &why);

// Every class the windows' stored layouts place, each once, in the order they first appear.
QList<QUuid> layoutClasses();

// The start-up's check that every class the layouts place can be created and answers every
// interface the program calls it through: empty when they do, otherwise the fatal message naming
// the library, the first class that does not and why (the missing interface among them).
QString check();

} // namespace ControlLibrary
