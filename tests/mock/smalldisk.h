#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A disk of its own, a few hundred kilobytes big, mounted for as long as this lives: a disk
// that really fills up, as the shop's does, for the whole test process and whatever it starts.
// Needs the right to mount; mounted() says whether it could.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes = 512 * 1024)
    {
        m_mounted =
            m_dir.isValid() && QProcess::execute(QStringLiteral("mount"),
                                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                  QStringLiteral("-o"), QStringLiteral("size=%1").arg(bytes),
                                                  QStringLiteral("tmpfs"), m_dir.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Takes every byte that is left.
    void fill() const
    {
        QFile filler(file(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
