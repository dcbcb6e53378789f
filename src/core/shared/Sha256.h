#pragma once

#include <QByteArray>

struct evp_md_ctx_st;

// SHA-256 through OpenSSL, which uses the processor's SHA instructions: several times the
// speed of Qt's own. Backups hash every byte they move, and a server's pictures are
// checked against their hash each time a report is opened.
class Sha256 final
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, qint64 size);
    // The digest of everything added, as 64 lower-case hex digits.
    QByteArray hex();

    static QByteArray hexOf(const QByteArray& bytes);

private:
    evp_md_ctx_st* m_context;
};
