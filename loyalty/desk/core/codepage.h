#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Windows-1252, the code page of the shop's older files and of the alert's rich text. Our
// own table, so the text reads the same whatever the Qt build's codecs.
QChar FromCp1252(unsigned char byte);
QString FromCp1252(const QByteArray &bytes);
