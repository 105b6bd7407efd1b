/*
 * A macro's ID, title, details and kind, storable in a QVariant.
 */
#pragma once
#include <QMetaType>
#include <QString>
#include <QtGlobal>
class Macro { public: qint32 ID = 0; QString TitleText; QString Details; qint16 Kind = 0; };
Q_DECLARE_METATYPE(Macro)
