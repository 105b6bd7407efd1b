#pragma once

#include <QString>

class QTextDocument;

// Reads the small part of RTF the program writes (header, font table, paragraphs, bold, font
// sizes, \uN and \'hh characters) into a document. Anything else is skipped: unknown control
// words, the other destinations, and braces that do not balance.
class RtfReader
{
public:
    static void read(const QString &rtf, QTextDocument &document);
    // Text with its backslashes, braces and non-ASCII characters written so that read() gives
    // it back exactly.
    static QString escape(const QString &text);
};
