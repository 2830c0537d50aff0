/*
 * Gives the current user's registry on Windows, either as the native HKEY_CURRENT_USER tree
 * through TWin32Hive and TWin32Key or as a registry file when VELTOSDK_REGISTRY names one. OpenKey
 * joins the key path and hands out a TWin32Key that owns its handle. Every write on a key first
 * goes through Report, which tells the current disk interface the old and new text and decides
 * whether a dry run really writes. Text crosses the API as UTF-16 and is turned back into UTF-8 at
 * each boundary. StoreStampOf and StoreClockNow scale FILETIME ticks by the same factor.
 */
#include "common/platform/registry.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <system_error>
#include <vector>

#include "common/platform/disk_interface.h"
#include "common/platform/encoding.h"
#include "common/platform/path.h"
#include "common/platform/registry_stamp.h"

namespace velto {

namespace {

// Relies on wchar_t being 16 bits on Windows, so each UTF-16 unit maps to one wchar_t.
std::wstring Wide(const std::string& AText) {
    std::u16string units = Utf8ToUtf16(AText);
    return std::wstring(units.begin(), units.end());
}

// ALength counts wchar_t units, not bytes, so the text need not be null-terminated.
std::string Narrow(const wchar_t* AText, size_t ALength) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(AText), ALength));
}

std::string SystemMessage(LONG AError) {
    return std::system_category().message(static_cast<int>(AError));
}

[[noreturn]] void InvalidType(const std::string& AName) {
    throw ERegistryError("Invalid data type for " + QuotedStr(AName));
}

// Wraps one registry key handle, or none for a key a dry run would have created. Reads answer from
// the key, and writes go through Report before touching it.
class TWin32Key : public IRegistryKey {
public:
    // AOwned: false for HKEY_CURRENT_USER itself, which is never closed. A null AKey stands
    // for a key a dry run would have created: empty, and its writes only reported.
    TWin32Key(HKEY AKey, bool AOwned, std::string APath)
        : FKey(AKey), FOwned(AOwned), FPath(std::move(APath)) {}
    ~TWin32Key() override {
        if (FOwned)
            RegCloseKey(FKey);
    }
    // Copies are forbidden, since each copy would close the same handle in its destructor.
    TWin32Key(const TWin32Key&) = delete;
    TWin32Key& operator=(const TWin32Key&) = delete;

    TStringList GetKeyNames() override {
        // A null key lists nothing.
        if (!FKey)
            return {};
        return EnumerateNames(true, [this](DWORD AIndex, wchar_t* AName, DWORD* ALength) {
            return RegEnumKeyExW(FKey, AIndex, AName, ALength, nullptr, nullptr, nullptr, nullptr);
        });
    }

    TStringList GetValueNames() override {
        if (!FKey)
            return {};
        return EnumerateNames(false, [this](DWORD AIndex, wchar_t* AName, DWORD* ALength) {
            return RegEnumValueW(FKey, AIndex, AName, ALength, nullptr, nullptr, nullptr, nullptr);
        });
    }

    bool ValueExists(const std::string& AName) override {
        if (!FKey)
            return false;
        std::wstring name = Wide(AName);
        return RegQueryValueExW(FKey, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }

    int32_t ReadInteger(const std::string& AName) override {
        // Unlike ReadString, a missing value or a null key throws here instead of giving a
        // default.
        if (!FKey)
            throw ERegistryError("Failed to get data for " + QuotedStr(AName));
        std::wstring name = Wide(AName);
        // The buffer holds exactly one DWORD, so a longer value comes back as ERROR_MORE_DATA.
        DWORD type = REG_NONE, data = 0, size = sizeof data;
        LONG rc = RegQueryValueExW(FKey, name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(&data), &size);
        if (rc == ERROR_FILE_NOT_FOUND)
            throw ERegistryError("Failed to get data for " + QuotedStr(AName));
        // The type is checked before the size. A value of another type, even one too big for the
        // buffer, therefore reports a wrong type and not a failed read.
        if ((rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && type != REG_DWORD)
            InvalidType(AName);
        // Only a REG_DWORD of exactly four bytes is accepted.
        if (rc != ERROR_SUCCESS || size != sizeof data)
            throw ERegistryError("Failed to get data for " + QuotedStr(AName) + ": " +
                                 SystemMessage(rc));
        return static_cast<int32_t>(data);
    }

    std::string ReadString(const std::string& AName) override {
        // A null key or a missing value reads as the empty string, not as an error.
        if (!FKey)
            return {};
        std::wstring name = Wide(AName);
        std::vector<BYTE> data;
        DWORD type = REG_NONE, size = 0;
        // This first query passes no buffer, so it only learns the type and the size in bytes.
        LONG rc = RegQueryValueExW(FKey, name.c_str(), nullptr, &type, nullptr, &size);
        while (true) {
            if (rc == ERROR_FILE_NOT_FOUND)
                return {};
            if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
                throw ERegistryError("Failed to get data for " + QuotedStr(AName) + ": " +
                                     SystemMessage(rc));
            // The type is checked on every pass, since the value may be rewritten with another
            // type between queries.
            if (type != REG_SZ && type != REG_EXPAND_SZ)
                InvalidType(AName);
            // The loop ends when the last call succeeded into a buffer at least as large as the
            // size it reported.
            if (rc == ERROR_SUCCESS && data.size() >= size)
                break;
            // The size may grow between two calls; ask again until the data fits.
            data.resize(size + sizeof(wchar_t));
            // size tells the API the whole buffer, slack included, and comes back as the number of
            // bytes written.
            size = static_cast<DWORD>(data.size());
            rc = RegQueryValueExW(FKey, name.c_str(), nullptr, &type, data.data(), &size);
        }
        // size now holds the bytes written; an odd trailing byte is dropped by the division.
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (!text.empty())
            std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        // Stored strings usually carry their terminating null, and some carry several. All
        // trailing nulls are cut, so data of a, b, null, null reads as "ab".
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        const std::string value = Narrow(text.data(), text.size());
        return type == REG_EXPAND_SZ ? ExpandRegistryString(value) : value;
    }

    void WriteInteger(const std::string& AName, int32_t AValue) override {
        // The value is shown unsigned, as Report shows an existing DWORD. So -1 appears as
        // 4294967295 on both sides, and an unchanged value compares equal.
        if (!Report(AName, std::to_string(static_cast<uint32_t>(AValue))))
            return;
        std::wstring name = Wide(AName);
        // The bits are stored as they are: a negative int32_t becomes the matching DWORD and reads
        // back as the same int32_t.
        DWORD data = static_cast<DWORD>(AValue);
        LONG rc = RegSetValueExW(FKey, name.c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof data);
        if (rc != ERROR_SUCCESS)
            throw ERegistryError("Failed to set data for " + QuotedStr(AName) + ": " +
                                 SystemMessage(rc));
    }

    void WriteString(const std::string& AName, const std::string& AValue) override {
        // An expandable value given back the text it is read as stays unexpanded, type and all.
        if (ValueType(AName) == REG_EXPAND_SZ && ReadString(AName) == AValue)
            return;
        // Any other case is written as REG_SZ, so an expandable value given new text loses its
        // REG_EXPAND_SZ type.
        if (!Report(AName, AValue))
            return;
        std::wstring name = Wide(AName);
        std::wstring data = Wide(AValue);
        // The byte size counts the terminating null, so REG_SZ data is stored with it.
        LONG rc = RegSetValueExW(FKey, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        if (rc != ERROR_SUCCESS)
            throw ERegistryError("Failed to set data for " + QuotedStr(AName) + ": " +
                                 SystemMessage(rc));
    }

private:
    // REG_NONE stands both for a missing value and for a failed query.
    DWORD ValueType(const std::string& AName) {
        const std::wstring name = Wide(AName);
        DWORD type = REG_NONE;
        return RegQueryValueExW(FKey, name.c_str(), nullptr, &type, nullptr, nullptr) ==
                       ERROR_SUCCESS
                   ? type
                   : REG_NONE;
    }

    // Tells the disk interface of a value about to change; false when the write is to be
    // skipped because a dry run only reports it.
    bool Report(const std::string& AName, const std::string& AAfter) {
        // Stays empty for a value that does not exist yet; such a value is reported as "(new)".
        std::optional<std::string> before;
        try {
            if (ValueExists(AName)) {
                DWORD type = REG_NONE;
                std::wstring name = Wide(AName);
                RegQueryValueExW(FKey, name.c_str(), nullptr, &type, nullptr, nullptr);
                // Only REG_DWORD and REG_SZ are read. REG_EXPAND_SZ and every other type are
                // reported as "(other type)".
                before = type == REG_DWORD
                             ? std::to_string(static_cast<uint32_t>(ReadInteger(AName)))
                         : type == REG_SZ ? ReadString(AName)
                                          : std::string("(other type)");
            }
        } catch (const ERegistryError&) {
            // A read that throws, such as a REG_DWORD of the wrong size, still lets the change be
            // reported.
            before = "(unreadable)";
        }
        IDiskInterface& disk = CurrentDisk();
        // An empty before always differs, so a new value is always reported. An equal value is not
        // reported, but it is still written when the return allows it. A reported line looks like
        // HKCU\A\B\Count: 3 -> 4.
        if (before != AAfter)
            disk.RegistryChanged("HKCU", {"HKCU\\" + FPath + (FPath.empty() ? "" : "\\") + AName +
                                          ": " + before.value_or("(new)") + " -> " + AAfter});
        // Returns false for a null key or a simulated disk, so the caller skips RegSetValueExW.
        return FKey && !disk.Simulated();
    }

    // Names of the subkeys or of the values, with a buffer that grows when a longer name
    // appears while listing.
    template <typename TEnum> TStringList EnumerateNames(bool AKeys, TEnum AEnum) {
        DWORD count = 0, maxLength = 0;
        // The subkey branch asks for the subkey count and the longest subkey name; the value
        // branch asks for the value count and the longest value name. Both lengths are in
        // characters without the terminator.
        LONG rc = AKeys ? RegQueryInfoKeyW(FKey, nullptr, nullptr, nullptr, &count, &maxLength,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                        : RegQueryInfoKeyW(FKey, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, &count, &maxLength, nullptr, nullptr, nullptr);
        const std::string what = AKeys ? "Cannot list the subkeys: " : "Cannot list the values: ";
        if (rc != ERROR_SUCCESS)
            throw ERegistryError(what + SystemMessage(rc));
        TStringList names;
        // The buffer is one longer than the longest name, to leave room for the terminator the
        // enumerators write.
        std::vector<wchar_t> buffer(maxLength + 1);
        for (DWORD i = 0;; ++i) {
            // length goes in as the buffer's capacity in characters and comes back as the name's
            // length without its null.
            DWORD length = static_cast<DWORD>(buffer.size());
            rc = AEnum(i, buffer.data(), &length);
            // A name longer than the earlier maximum has appeared. The buffer doubles and the same
            // index is tried again: --i undoes the loop's ++i, and at index 0 the DWORD wraps and
            // comes back to 0.
            if (rc == ERROR_MORE_DATA) {
                buffer.resize(buffer.size() * 2);
                --i;
                continue;
            }
            // ERROR_NO_MORE_ITEMS is the normal end of the listing.
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc != ERROR_SUCCESS)
                throw ERegistryError(what + SystemMessage(rc));
            names.push_back(Narrow(buffer.data(), length));
        }
        return names;
    }

    // Null only for a key a dry run would have created.
    HKEY FKey;
    // Whether the destructor closes FKey.
    bool FOwned;
    std::string FPath; // below HKEY_CURRENT_USER, "" for itself
};

// Each value is set on its own (the registry has no multi-value update worth its cost), so an
// update is simply its writes in the order given: callers write the value that makes an entry
// count (PathCount) last, and treat what lies beyond it as unwritten.
class TWin32Hive : public IRegistryHive {
public:
    std::unique_ptr<IRegistryKey> OpenKey(const TStringList& AKeyPath, bool ACanCreate) override {
        // An empty path means HKEY_CURRENT_USER itself, handed out unowned so that it is never
        // closed.
        if (AKeyPath.empty())
            return std::make_unique<TWin32Key>(HKEY_CURRENT_USER, false, std::string());
        std::string path;
        // Names are joined with backslashes, so {"A", "B"} gives A\B. The same path appears in the
        // reported change lines.
        for (const auto& name : AKeyPath)
            path += (path.empty() ? "" : "\\") + name;
        std::wstring subKey = Wide(path);
        HKEY key = nullptr;
        LONG rc;
        // A dry run creates no key: a missing one stands as an empty key whose writes are
        // only reported.
        if (ACanCreate && CurrentDisk().Simulated()) {
            // Read access only, so a dry run can neither create nor change the key.
            rc = RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key);
            // An existing key is owned and closed later. A missing one becomes a null key, whose
            // writes Report turns into reports only.
            return std::make_unique<TWin32Key>(rc == ERROR_SUCCESS ? key : nullptr,
                                               rc == ERROR_SUCCESS, path);
        }
        // RegCreateKeyExW opens the key if it exists and otherwise creates every missing level of
        // the path.
        if (ACanCreate)
            rc = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        else
            rc = RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
        // A failure, such as a missing key when ACanCreate is false, gives nullptr and not an
        // exception.
        if (rc != ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<TWin32Key>(key, true, path);
    }
};

} // namespace

std::string RegistryFileName() {
    // An unset or empty variable keeps the native registry in use. The wide getenv keeps a
    // non-ASCII path intact.
    const wchar_t* file = _wgetenv(L"VELTOSDK_REGISTRY");
    return file ? Narrow(file, wcslen(file)) : std::string();
}

TStoreStamp StoreStampOf(const std::string& AFileName) {
    TStoreStamp stamp;
    // FILE_READ_ATTRIBUTES with all sharing modes reads only the metadata, and it can open even
    // while another handle holds the file open for writing or deleting.
    HANDLE file = CreateFileW(ToNativePath(AFileName).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // A directory, or a failure of either query, leaves the stamp with Exists false.
    if (GetFileInformationByHandle(file, &info) &&
        GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // FILETIME ticks are 100 ns.
        stamp.Exists = true;
        // 64-bit values arrive as two 32-bit halves and are joined high then low.
        stamp.Size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
        // The volume serial number plays the part of st_dev.
        stamp.Device = info.dwVolumeSerialNumber;
        stamp.Inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
        // Both times are scaled by 100, as StoreClockNow scales the current time, so all three
        // share one unit.
        stamp.Modified = basic.LastWriteTime.QuadPart * 100;
        stamp.Changed = basic.ChangeTime.QuadPart * 100;
    }
    // The handle is closed on every path once the open has succeeded.
    CloseHandle(file);
    return stamp;
}

int64_t StoreClockNow() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return static_cast<int64_t>(static_cast<uint64_t>(now.dwHighDateTime) << 32 |
                                now.dwLowDateTime) *
           100;
}

std::string ExpandRegistryString(const std::string& AText) {
    const std::wstring text = Wide(AText);
    // The first guess is room for the text unchanged plus its null.
    std::wstring expanded(text.size() + 1, L'\0');
    for (;;) {
        const DWORD n = ExpandEnvironmentStringsW(text.c_str(), expanded.data(),
                                                  static_cast<DWORD>(expanded.size()));
        if (n == 0)
            return AText; // nothing better to offer than the text as stored
        // n is the size needed, including the null; when it fits, the expansion is complete.
        if (n <= expanded.size()) {
            expanded.resize(n - 1); // n counts the terminating null
            return Narrow(expanded.data(), expanded.size());
        }
        // Too small, so the buffer grows to exactly what was asked and the text is expanded again.
        // For example, "%TEMP%" starts with 7 wchar_t. A 20-character expansion returns n = 21, so
        // the buffer grows to 21. The second call returns 21, which fits, and the result is cut to
        // 20.
        expanded.resize(n);
    }
}

std::shared_ptr<IRegistryHive> CurrentUserRegistry() {
    std::string file = RegistryFileName();
    // A named file takes precedence over the native registry.
    if (!file.empty())
        return OpenRegistryFile(file);
    return std::make_shared<TWin32Hive>();
}

} // namespace velto
