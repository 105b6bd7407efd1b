#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One saved rule or report as a list item carries it. The rule editor keeps the unescaped
// title in TitleText and the field data ("^" before each value) in Details; the reports
// window fills the same fields its own way.
class Macro
{
public:
    qint32 ID = 0; // macro_id of the row
    QString TitleText;
    QString Details;
    qint16 Kind = 0;
};

Q_DECLARE_METATYPE(Macro)
