/*
 * Derives a signing key from the program key and the file's salt with PBKDF2-HMAC-SHA1. It then
 * checks a page by recomputing HMAC-SHA1 over the page's signed bytes and its number, and
 * comparing that with the 20 bytes stored right after them.
 */
#include "pagesignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int SaltSize = 16, IvSize = 16, HmacSize = 20, Reserve = 48;
constexpr int KeySize = 32, KeyRounds = 64000, HmacKeyRounds = 2;
constexpr unsigned char HmacSaltMask = 0x3a;

} // namespace

PageSignature::PageSignature(const QByteArray &fileStart, const QByteArray &key)
{
    // Too short to hold a salt, so m_valid stays false and verifies refuses every page.
    if (fileStart.size() < SaltSize)
        return;
    const auto *salt = reinterpret_cast<const unsigned char *>(fileStart.constData());
    unsigned char cipherKey[KeySize], hmacSalt[SaltSize];
    for (int i = 0; i < SaltSize; ++i)
        hmacSalt[i] = salt[i] ^ HmacSaltMask;
    // The cipher key comes from the program key and the salt; the signing key comes from the
    // cipher key and the masked salt.
    m_valid = PKCS5_PBKDF2_HMAC_SHA1(key.constData(), int(key.size()), salt, SaltSize, KeyRounds, KeySize,
                                     cipherKey) &&
              PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char *>(cipherKey), KeySize, hmacSalt, SaltSize,
                                     HmacKeyRounds, KeySize, m_hmacKey);
}

bool PageSignature::verifies(const char *page, quint32 number) const
{
    if (!m_valid)
        return false;
    if (std::all_of(page, page + PageSize, [](char c) { return c == 0; }))
        return true;
    // The first page begins with the salt, which the signature does not cover.
    const int offset = number == 1 ? SaltSize : 0;
    // Page 1 signs 1024 - 16 - 48 + 16 = 976 bytes from offset 16, and other pages sign 992 bytes
    // from offset 0.
    const int signedSize = PageSize - offset - Reserve + IvSize;
    // The page's text and its IV, then the page number, least significant byte first.
    unsigned char signedPart[PageSize + 4];
    std::memcpy(signedPart, page + offset, size_t(signedSize));
    for (int i = 0; i < 4; ++i)
        signedPart[signedSize + i] = static_cast<unsigned char>(number >> (8 * i));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    return HMAC(EVP_sha1(), m_hmacKey, KeySize, signedPart, size_t(signedSize) + 4, mac, &macSize) &&
           macSize == HmacSize && std::memcmp(page + offset + signedSize, mac, HmacSize) == 0;
}
