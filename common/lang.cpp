/*
 * Picks the user's language at start-up and returns the text of that language from bilingual
 * lists. It also reads and writes the TLang resource table as a binary stream. The stream holds
 * the original texts as one length-prefixed UTF-16LE string, then a 32-bit little-endian count,
 * then a name string and a texts string for each language. Line lists are joined with CR LF on
 * write and split on read. TTableReader checks every length against the bytes the stream still
 * holds, and ReadResources keeps whatever it read whole up to the first failure. LoadFromFile and
 * SaveToFile go through the engine's file functions, so they act on whichever disk is in force.
 */
#include "common/lang.h"

#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/system.h"
#include "common/strings.h"

namespace velto {

TLangKind StartLangKind(std::string_view AWindowsLanguage) {
    return AWindowsLanguage == "中文(简体，中国)" ? lkZH : lkEN;
}

// Set once at program start from the system language; assigning it later switches every following
// GetLangString call.
TLangKind LangKind = StartLangKind(GetWindowsLanguage());

std::string GetLangString(std::initializer_list<std::string_view> ALangStrings) {
    if (ALangStrings.size() == 0)
        return {};
    // The enum value is the list index: lkZH (0) picks the first text and lkEN (1) the second.
    // lkTag (2) with a two-text list is out of range and falls back to the first.
    const size_t index = static_cast<size_t>(LangKind);
    return std::string(index < ALangStrings.size() ? *(ALangStrings.begin() + index)
                                                   : *ALangStrings.begin());
}

// Same selection as the initializer_list overload, for lists built at run time.
std::string GetLangString(const std::vector<std::string>& ALangStrings) {
    if (ALangStrings.empty())
        return {};
    const size_t index = static_cast<size_t>(LangKind);
    return index < ALangStrings.size() ? ALangStrings[index] : ALangStrings.front();
}

namespace {

// Reads the table with a known number of bytes left, so no length in the stream can make us
// allocate more than the stream holds.
class TTableReader {
public:
    // Measures the bytes left by seeking to the end and back. For the istringstream that
    // LoadFromFile passes, this is the whole file.
    explicit TTableReader(std::istream& AStream) : FStream(AStream) {
        auto here = AStream.tellg();
        if (here != std::istream::pos_type(-1)) {
            AStream.seekg(0, std::ios::end);
            auto end = AStream.tellg();
            AStream.seekg(here);
            // Example: a 100-byte stream read from its start leaves FLeft at 100, so a string
            // claiming 1000 units (2000 bytes) is refused before anything is allocated.
            FLeft = static_cast<long long>(end - here);
        } else {
            FLeft = std::numeric_limits<long long>::max(); // not seekable: rely on reads failing
        }
    }

    bool ReadInt32(int32_t& AValue) {
        unsigned char b[4];
        if (!ReadRaw(reinterpret_cast<char*>(b), 4))
            return false;
        // Assembled from unsigned bytes in little-endian order, so the result does not depend on
        // host byte order; the bytes FF FF FF FF give -1.
        AValue = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                      (static_cast<uint32_t>(b[2]) << 16) |
                                      (static_cast<uint32_t>(b[3]) << 24));
        return true;
    }

    // One length-prefixed UTF-16LE text; false when the stream does not hold it whole.
    bool ReadString(std::string& AText) {
        AText.clear();
        int32_t units;
        // A negative count can only come from a damaged stream, and it ends the read.
        if (!ReadInt32(units) || units < 0)
            return false;
        // Counts are UTF-16 code units of two bytes each; 2LL keeps 2 * INT32_MAX from
        // overflowing.
        const long long bytes = 2LL * units;
        if (bytes > FLeft)
            return false;
        std::string raw;
        // Grow as bytes arrive rather than trusting the length of a stream we cannot measure.
        const long long chunk = 65536;
        for (long long got = 0; got < bytes;) {
            const long long n = std::min(chunk, bytes - got);
            const size_t old = raw.size();
            raw.resize(old + static_cast<size_t>(n));
            // On a short read AText stays empty, because it was cleared above and is only assigned
            // once every byte has arrived.
            if (!ReadRaw(raw.data() + old, static_cast<size_t>(n)))
                return false;
            got += n;
        }
        AText = Utf16LEBytesToUtf8(raw); // a leading U+FEFF is part of the text
        return true;
    }

private:
    // Refuses a read past the measured end before touching the stream, then checks gcount for
    // streams that end early anyway. FLeft drops only after a full read.
    bool ReadRaw(char* ADest, size_t ACount) {
        if (static_cast<long long>(ACount) > FLeft)
            return false;
        FStream.read(ADest, static_cast<std::streamsize>(ACount));
        if (static_cast<size_t>(FStream.gcount()) != ACount)
            return false;
        FLeft -= static_cast<long long>(ACount);
        return true;
    }

    std::istream& FStream;
    long long FLeft;
};

// Little-endian, the mirror of TTableReader::ReadInt32.
void WriteInt32(std::ostream& AStream, int32_t AValue) {
    const auto u = static_cast<uint32_t>(AValue);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    AStream.write(b, 4);
}

void WriteString(std::ostream& AStream, std::string_view AText) {
    const std::string bytes = EncodeText(AText, TTextEncoding::UTF16LE);
    // The prefix counts UTF-16 code units, not bytes or characters: a character outside the BMP
    // takes two units.
    WriteInt32(AStream, static_cast<int32_t>(bytes.size() / 2));
    AStream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TLang::TLang() = default;
TLang::~TLang() = default;

// Looking the name up first keeps language names unique, with case ignored.
void TLang::AddLang(const std::string& AName) {
    if (!GetLangStr(AName))
        FResources.emplace_back(AName, std::make_unique<TStringList>());
}

TStringList* TLang::GetLangStr(const std::string& AName) {
    for (auto& entry : FResources)
        if (SameTextAscii(entry.first, AName))
            return entry.second.get();
    return nullptr;
}

void TLang::ReadResources(std::istream& AStream) {
    TTableReader reader(AStream);
    std::string text;
    bool whole = reader.ReadString(text);
    // FOriginal is replaced, not appended to. It ends up empty when its string was not whole,
    // since ReadString leaves the text empty on failure.
    FOriginal = SplitLines(text);
    if (!whole)
        return;
    int32_t count;
    if (!reader.ReadInt32(count))
        return;
    // A negative count reads no entries; a huge count ends at the first string the stream cannot
    // hold.
    for (int32_t i = 0; i < count; ++i) {
        std::string name, list;
        if (!reader.ReadString(name))
            return;
        // A name read whole whose list is cut short still adds the language, with an empty list,
        // and then the read stops.
        bool listWhole = reader.ReadString(list);
        FResources.emplace_back(name, std::make_unique<TStringList>(SplitLines(list)));
        if (!listWhole)
            return;
    }
}

void TLang::WriteResources(std::ostream& AStream) const {
    // Written in the order ReadResources reads: originals, count, then name and list for each
    // language.
    WriteString(AStream, JoinLinesCRLF(FOriginal));
    WriteInt32(AStream, static_cast<int32_t>(FResources.size()));
    for (const auto& entry : FResources) {
        WriteString(AStream, entry.first);
        WriteString(AStream, JoinLinesCRLF(*entry.second));
    }
}

void TLang::LoadFromFile(const std::string& AFileName) {
    if (!FileExists(AFileName))
        return;
    // Read fully into memory first, so that TTableReader can measure the remaining bytes.
    std::istringstream in(ReadFileBytes(AFileName));
    ReadResources(in);
}

void TLang::SaveToFile(const std::string& AFileName) const {
    std::ostringstream out;
    WriteResources(out);
    WriteFileAtomic(AFileName, out.str());
}

} // namespace velto
