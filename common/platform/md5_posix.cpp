#include "common/platform/md5.h"

#include <openssl/evp.h>

#include "common/error.h"

namespace velto {

namespace {

struct TDigestContext {
    EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
    ~TDigestContext() { EVP_MD_CTX_free(Ctx); }
};

// The algorithm is looked up once and the context reused by each thread: per-file set-up would
// cost more than digesting a small resource file.
thread_local TDigestContext Context;

EVP_MD_CTX* Ctx(void* AHash) {
    return static_cast<EVP_MD_CTX*>(AHash);
}

} // namespace

TMD5::TMD5() {
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (!md5 || !Context.Ctx || EVP_DigestInit_ex(Context.Ctx, md5, nullptr) != 1)
        throw EVeltoError("EDigestError", "MD5 is not available");
    FHash = Context.Ctx;
}

TMD5::~TMD5() = default;

void TMD5::Update(const unsigned char* AData, size_t ALength) {
    EVP_DigestUpdate(Ctx(FHash), AData, ALength);
}

void TMD5::Final(unsigned char* ADigest) {
    unsigned int length = 0;
    EVP_DigestFinal_ex(Ctx(FHash), ADigest, &length);
}

} // namespace velto
