#include "common/platform/file_system.h"

#include <windows.h>

#include <random>
#include <string>

#include "common/error.h"
#include "common/platform/path.h"

namespace velto {

void WriteFileAtomic(const std::string& APath, std::string_view ABytes) {
    const std::wstring target = ToNativePath(APath).wstring();
    std::random_device rd;
    const std::wstring temp = target + L".veltotmp-" + std::to_wstring(rd());

    auto fail = [&](const char* AWhat, DWORD AErr) {
        throw EFileError(std::string(AWhat) + " '" + APath + "': " +
                         std::system_category().message(static_cast<int>(AErr)));
    };

    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail("Cannot create file", GetLastError());
    DWORD err = 0;
    const char* p = ABytes.data();
    size_t left = ABytes.size();
    while (left > 0) {
        DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) {
            err = GetLastError();
            break;
        }
        p += written;
        left -= written;
    }
    if (!err && !FlushFileBuffers(h))
        err = GetLastError();
    CloseHandle(h);
    if (!err && !MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = GetLastError();
    if (err) {
        DeleteFileW(temp.c_str());
        fail("Cannot write file", err);
    }
}

} // namespace velto
