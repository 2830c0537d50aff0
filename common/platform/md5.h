#pragma once

#include <cstddef>

namespace velto {

// An MD5 digest in progress: OpenSSL's libcrypto on POSIX, Windows CNG on Windows. Failures
// raise EVeltoError of class "EDigestError".
class TMD5 {
public:
    static constexpr unsigned Length = 16;
    TMD5();
    ~TMD5();
    TMD5(const TMD5&) = delete;
    TMD5& operator=(const TMD5&) = delete;

    void Update(const unsigned char* AData, size_t ALength);
    // Writes the Length bytes of the digest.
    void Final(unsigned char* ADigest);

private:
    void* FHash = nullptr; // the system's hash object
};

} // namespace velto
