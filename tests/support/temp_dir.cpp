#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace velto::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("veltosdk-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string TempDir::File(const std::string& ARelative) const { return (FPath / ARelative).string(); }

std::string ReadBytes(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + APath.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& APath, const std::string& ABytes) {
    if (APath.has_parent_path())
        std::filesystem::create_directories(APath.parent_path());
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + APath.string());
}

ScopedEnv::ScopedEnv(const char* AName, const char* AValue) : FName(AName) {
    if (const char* old = std::getenv(AName)) {
        FHadValue = true;
        FOldValue = old;
    }
    if (AValue)
        setenv(AName, AValue, 1);
    else
        unsetenv(AName);
}

ScopedEnv::~ScopedEnv() {
    if (FHadValue)
        setenv(FName.c_str(), FOldValue.c_str(), 1);
    else
        unsetenv(FName.c_str());
}

} // namespace velto::test
