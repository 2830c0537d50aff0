/*
 * Computes MD5 digests with Windows CNG for TMD5: construction creates a hash object, Update feeds
 * it bytes, Final writes the digest, and the destructor destroys the object. Each failing CNG call
 * raises EDigestError.
 */
#include "common/platform/md5.h"

#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include "common/error.h"

namespace velto {

namespace {

BCRYPT_HASH_HANDLE Handle(void* AHash) {
    return static_cast<BCRYPT_HASH_HANDLE>(AHash);
}

} // namespace

// One algorithm provider for the process, one hash object per digest.
TMD5::TMD5() {
    // Opened once, on first construction; a failed open stays null for the whole process, so every
    // later construction throws.
    static const BCRYPT_ALG_HANDLE Algorithm = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        return BCRYPT_SUCCESS(
                   BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0))
                   ? handle
                   : nullptr;
    }();
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Algorithm ||
        !BCRYPT_SUCCESS(BCryptCreateHash(Algorithm, &hash, nullptr, 0, nullptr, 0, 0)))
        throw EVeltoError("EDigestError", "MD5 is not available");
    FHash = hash;
}

TMD5::~TMD5() {
    BCryptDestroyHash(Handle(FHash));
}

void TMD5::Update(const unsigned char* AData, size_t ALength) {
    if (!BCRYPT_SUCCESS(BCryptHashData(Handle(FHash), const_cast<PUCHAR>(AData),
                                       static_cast<ULONG>(ALength), 0)))
        throw EVeltoError("EDigestError", "MD5 failed");
}

void TMD5::Final(unsigned char* ADigest) {
    // Length is 16, the MD5 digest size, which CNG takes as the output buffer's size.
    if (!BCRYPT_SUCCESS(BCryptFinishHash(Handle(FHash), ADigest, Length, 0)))
        throw EVeltoError("EDigestError", "MD5 failed");
}

} // namespace velto
