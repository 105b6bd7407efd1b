#pragma once

#include <QFile>
#include <QXmlStreamReader>

// A property of a widget as a window's stored layout gives it, read from the layout file, so a
// core test renders with the very pattern the window's editor is loaded with.
inline QString LayoutProperty(const QString &form, const QString &widget, const QString &property)
{
    QFile file(QStringLiteral(LOYALTY_TESTDATA "/../../loyalty/resources/%1.ui").arg(form));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("widget") ||
            xml.attributes().value(QLatin1String("name")) != widget)
            continue;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("property") &&
                xml.attributes().value(QLatin1String("name")) == property && xml.readNextStartElement())
                return xml.readElementText();
            xml.skipCurrentElement();
        }
        return QString();
    }
    return QString();
}
