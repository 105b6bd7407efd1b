#pragma once

#include "registry/typelibrary.h"

#include <QVariant>

class QObject;

namespace OrvenControls {

// One property a control keeps in its window's stored layout: its name there, the type the
// dispatch interface takes it as (the member's; for a surface setting or a stored text no member
// carries, its own) and the value it has when the layout stores none.
struct StoredProperty
{
    const char *name;
    VarType type;
    QVariant defaultValue;
};

// A stored value of the control's property p, read as a put through the dispatch interface
// reads a value: in the type of the control's Qt property of that name (or as p.type gives it
// when there is none), or refused with ControlError 13 (not of the type) or 6 (outside its
// range), never wrapped around. A font may also be stored in its text form.
QVariant ReadStoredValue(const QObject *control, const StoredProperty &p, const QVariant &stored);

} // namespace OrvenControls
