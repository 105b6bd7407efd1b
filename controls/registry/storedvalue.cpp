/*
 * Converts a value taken from a stored layout into the form the control's Qt property of the same
 * name takes, with the same conversion and range checks a dispatch put gets, and turns any refusal
 * into a ControlError.
 */
#include "storedvalue.h"

#include "hyperwizard/core/controlerror.h"
#include "registry/controldispatch.h"
#include "registry/hresult.h"

#include <QFont>
#include <QMetaProperty>
#include <QObject>

namespace OrvenControls {

QVariant ReadStoredValue(const QObject *control, const StoredProperty &p, const QVariant &stored)
{
    QVariant in = stored;
    // Layouts written as text keep a font as its description.
    if (p.type == VarType::Font && stored.metaType().id() == QMetaType::QString) {
        QFont font;
        if (!font.fromString(stored.toString()))
            throw ControlError(ControlError::TypeMismatch);
        in = font;
    }
    // Left invalid when there is no control or no Qt property of that name, so the conversion goes
    // by p.type alone.
    QMetaType target;
    if (control) {
        const QMetaObject *mo = control->metaObject();
        if (const int index = mo->indexOfProperty(p.name); index >= 0)
            target = mo->property(index).metaType();
    }
    QVariant value;
    // Ok returns the converted value, Overflow becomes ControlError Overflow, and every other
    // result becomes TypeMismatch.
    switch (ConvertToControl(p.type, in, target, &value)) {
    case HResult::Ok:
        return value;
    case HResult::Overflow:
        throw ControlError(ControlError::Overflow);
    default:
        throw ControlError(ControlError::TypeMismatch);
    }
}

} // namespace OrvenControls
