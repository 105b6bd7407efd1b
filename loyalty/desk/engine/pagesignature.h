#pragma once

#include <QByteArray>

// The signature the cipher writes into every page of the program's encrypted files, checked
// without the engine: a byte changed anywhere in a page makes its signature fail. The page
// layout and the key derivation are the cipher's, as every file of the program is written with
// them.
class PageSignature
{
public:
    static constexpr int PageSize = 1024;

    // The keys made from the file's salt (the first bytes of its first page) and the program's key.
    PageSignature(const QByteArray &fileStart, const QByteArray &key);
    bool isValid() const { return m_valid; }

    // Whether the page numbered number (from 1) holds the signature of its content. A page of
    // zeros, which the engine reads as one never written, counts as sound.
    bool verifies(const char *page, quint32 number) const;

private:
    unsigned char m_hmacKey[32] = {};
    bool m_valid = false;
};
