/*
 * Wraps an OpenSSL digest context made in the constructor and freed in the destructor: add() feeds
 * bytes in any number of pieces, hex() finalizes.
 */
#include "shared/Sha256.h"

#include <openssl/evp.h>

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::add(const char* data, qint64 size)
{
    EVP_DigestUpdate(m_context, data, size_t(size));
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalizing ends the digest: the context takes no more data and hex() gives its result once
    // per object.
    EVP_DigestFinal_ex(m_context, digest, &length);
    // The 32 digest bytes become 64 hex digits.
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

QByteArray Sha256::hexOf(const QByteArray& bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.hex();
}
