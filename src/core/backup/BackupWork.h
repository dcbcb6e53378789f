#pragma once

#include <QtGlobal>
#include <functional>

// What long backup work (a backup, its check, a restore) is told and tells: whether the
// user asked it to stop, and how far it is. Its steps count bytes, so the bar moves with
// the disk and not with the number of files.
class BackupWork
{
public:
    std::function<bool()> cancelled = [] { return false; };
    std::function<void(int percent)> progress = [](int) {};

    void setTotalBytes(qint64 total) { m_total = total; }
    void addDone(qint64 bytes)
    {
        m_done += bytes;
        if (m_total > 0)
            progress(int(std::min<qint64>(100, m_done * 100 / m_total)));
    }

private:
    qint64 m_total = 0;
    qint64 m_done = 0;
};
