#pragma once

#include <QString>
#include <QStringView>

#include <memory>

class QTextDocument;

// Reads the small part of RTF the program writes (header, font table, paragraphs, bold, font
// sizes, \uN and \'hh characters) into a document. Anything else is skipped: unknown control
// words, the other destinations, and braces that do not balance.
class RtfReader
{
public:
    // Starts a new document: document is emptied, and what append() reads goes onto its end.
    explicit RtfReader(QTextDocument &document);
    ~RtfReader();
    RtfReader(const RtfReader &) = delete;
    RtfReader &operator=(const RtfReader &) = delete;

    // Reads the next part of the RTF. The part goes on from where the last one stopped, with
    // the groups and formatting it left open; each part must end between two tokens (not in a
    // control word, nor before the space that ends one), as text written by the program does.
    void append(QStringView rtf);

    // The whole of rtf into document, in place of what it held.
    static void read(const QString &rtf, QTextDocument &document);

private:
    class Reader;
    std::unique_ptr<Reader> m_reader;
};
