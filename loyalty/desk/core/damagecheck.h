#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QVector>

// Looks through every page of a database file for damage, in a thread of its own, so that a
// start finds a damaged file without waiting for it: the cipher signs each page, and a byte
// changed anywhere breaks that page's signature. The pages are read a slice at a time under a
// read lock of its own connection, through the engine's own handle on the file (a second
// handle's closing would drop the program's locks), so no page is read while a program writes
// it, and another program's commit waits for no more than a slice.
class DamageCheck : public QThread
{
public:
    DamageCheck(const QString &path, const QByteArray &key, QObject *parent = nullptr);

    // Once finished: the damaged pages, numbered from 1, the first few of them, and how many.
    const QVector<quint32> &damagedPages() const { return m_damaged; }
    qint64 damagedCount() const { return m_count; }
    // Whether the whole file was looked through (not broken off, nor refused its read lock).
    bool completed() const { return m_completed; }

    // What a clerk is told of the damage found in the file at path.
    static QString Message(const QString &path, const QVector<quint32> &pages, qint64 count);

protected:
    void run() override;

private:
    QString m_path;
    QByteArray m_key;
    QVector<quint32> m_damaged;
    qint64 m_count = 0;
    bool m_completed = false;
};
