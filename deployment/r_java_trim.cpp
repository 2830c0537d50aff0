// Trimming of an R.java: aapt writes every resource of the app into the R class of an aar's
// package, and the aar's own R.txt says which of them the aar really uses. Keeping only those
// keeps the generated jar small and free of the app's private resource ids.

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

constexpr std::string_view ClassHeaderMark = "public static final class";
constexpr std::string_view FieldMark = "public static final ";
// The IDE cut the text after the field type to this many (UTF-16) characters.
constexpr size_t MaxFieldTextLength = 255;

bool Contains(std::string_view ALine, std::string_view AText) {
    return ALine.find(AText) != std::string_view::npos;
}

std::string RemoveFirst(std::string_view ALine, std::string_view AText) {
    const size_t pos = ALine.find(AText);
    if (pos == std::string_view::npos)
        return std::string(ALine);
    std::string out(ALine.substr(0, pos));
    out += ALine.substr(pos + AText.size());
    return out;
}

bool IsAscii(std::string_view ABytes) {
    for (char c : ABytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string TruncateUtf16(const std::string& AText, size_t AMaxUnits) {
    // A UTF-16 form is never longer than the UTF-8 one.
    if (AText.size() <= AMaxUnits)
        return AText;
    std::u16string units = Utf8ToUtf16(AText);
    if (units.size() <= AMaxUnits)
        return AText;
    units.resize(AMaxUnits);
    return Utf16ToUtf8(units);
}

// Keys "type-name" of the resources the symbol list declares, lower-cased.
using TDeclaredKeys = std::unordered_set<std::string>;

std::string DecodeSymbolList(const std::string& ABytes) {
    if (HasUtf8Bom(ABytes))
        return DecodeText(ABytes, TTextEncoding::UTF8);
    if (HasUtf16LEBom(ABytes))
        return DecodeText(ABytes, TTextEncoding::UTF16LE);
    if (ABytes.size() >= 2 && ABytes[0] == '\xFE' && ABytes[1] == '\xFF') {
        // UTF-16 big endian: the IDE recognises that mark too.
        std::string swapped = ABytes.substr(2);
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return DecodeText(swapped, TTextEncoding::UTF16LE);
    }
    return DecodeText(ABytes, TTextEncoding::ANSI);
}

TDeclaredKeys ReadDeclaredKeys(const std::string& ARTextFileName) {
    TDeclaredKeys keys;
    for (std::string line : SplitLines(DecodeSymbolList(ReadFileBytes(ARTextFileName)))) {
        // "int[] styleable ActionBar { 0x7f040032, 0x7f040033 }": type and name are fields 2, 3.
        for (char& c : line)
            if (c == ' ')
                c = ',';
        const TStringList fields = SplitCommaText(line);
        if (fields.size() < 3)
            continue;
        keys.insert(AsciiLowerCase(fields[1] + "-" + fields[2]));
    }
    return keys;
}

// One line of the R.java: its bytes as read, which are written back untouched when the line is
// kept, and its text decoded from code page 936, which every decision looks at (a GBK trail byte
// may equal '}' or '@').
struct TJavaLine {
    std::string Bytes;
    std::string Text;
};

std::vector<TJavaLine> ReadRJavaLines(const std::string& ARJavaFileName) {
    std::vector<TJavaLine> lines;
    // CR and LF never occur inside a GBK character, so the bytes can be split before decoding.
    for (std::string& bytes : SplitLines(ReadFileBytes(ARJavaFileName))) {
        std::string text = IsAscii(bytes) ? bytes : DecodeText(bytes, TTextEncoding::CP936);
        lines.push_back({std::move(bytes), std::move(text)});
    }
    return lines;
}

bool IsClassEnd(std::string_view ALine) {
    const std::string trimmed = Trim(ALine);
    return trimmed == "}" || trimmed == "};";
}

std::string ClassName(std::string_view AHeaderLine) {
    const std::string rest = Trim(RemoveFirst(AHeaderLine, ClassHeaderMark));
    return Trim(RemoveFirst(rest, "{"));
}

std::string FieldName(std::string_view AFieldLine) {
    const std::string rest = Trim(RemoveFirst(AFieldLine, FieldMark));
    // The type ends at the first blank; without one the whole text is taken, as the IDE did.
    const size_t blank = rest.find(' ');
    std::string name = TruncateUtf16(blank == std::string::npos ? rest : rest.substr(blank + 1),
                                     MaxFieldTextLength);
    const size_t equals = name.find('=');
    if (equals != std::string::npos)
        name.resize(equals);
    return Trim(name);
}

// Walks the lines once, collecting the indexes of the lines that go to the output.
class TRJavaTrimmer {
public:
    TRJavaTrimmer(const std::vector<TJavaLine>& ALines, const TDeclaredKeys& ADeclared)
        : FLines(ALines), FDeclared(ADeclared) {}

    std::vector<size_t> Run() {
        while (FPos < FLines.size()) {
            if (Contains(Text(), "/*")) {
                CopyComment();
                if (FPos >= FLines.size())
                    break;
            }
            // The line after a comment is not checked for another comment opening.
            if (Contains(Text(), ClassHeaderMark)) {
                const std::string className = ClassName(Text());
                Keep();
                ++FPos;
                TrimClassBody(className);
            } else {
                Keep();
                ++FPos;
            }
        }
        return std::move(FKept);
    }

private:
    const std::string& Text() const { return FLines[FPos].Text; }
    void Keep() { FKept.push_back(FPos); }

    // The opening line and everything up to the next line holding "*/"; the opening line itself
    // does not close the comment, even when it holds "*/".
    void CopyComment() {
        Keep();
        ++FPos;
        while (FPos < FLines.size()) {
            Keep();
            const bool closes = Contains(Text(), "*/");
            ++FPos;
            if (closes)
                break;
        }
    }

    void TrimClassBody(const std::string& AClassName) {
        while (FPos < FLines.size() && !IsClassEnd(Text())) {
            if (Contains(Text(), FieldMark))
                HandleField(AClassName);
            else
                Keep();
            ++FPos;
        }
        if (FPos < FLines.size()) {
            Keep();
            ++FPos;
        }
    }

    // Leaves FPos on the field's last line.
    void HandleField(const std::string& AClassName) {
        const bool declared =
            FDeclared.count(AsciiLowerCase(AClassName + "-" + FieldName(Text()))) != 0;
        if (declared)
            Keep();
        if (Contains(Text(), "[]")) {
            // The array's values follow on their own lines up to the closing brace.
            while (FPos + 1 < FLines.size()) {
                ++FPos;
                if (declared)
                    Keep();
                if (Contains(Text(), "}"))
                    break;
            }
        }
        // An annotation such as @Deprecated belongs to the dropped field.
        if (!declared && !FKept.empty() && Trim(FLines[FKept.back()].Text).starts_with('@'))
            FKept.pop_back();
    }

    const std::vector<TJavaLine>& FLines;
    const TDeclaredKeys& FDeclared;
    std::vector<size_t> FKept;
    size_t FPos = 0;
};

} // namespace

void TProjectConfig::RemoveNoUseResource(const std::string& RTextFileName,
                                         const std::string& RJavaFileName,
                                         const std::string& NewRJavaFileName) {
    const std::string& target = NewRJavaFileName.empty() ? RJavaFileName : NewRJavaFileName;
    if (!FileExists(RTextFileName))
        throw EVeltoError("文件" + RTextFileName + "找不到!");
    if (!FileExists(RJavaFileName))
        throw EVeltoError("文件" + RJavaFileName + "找不到!");

    const TDeclaredKeys declared = ReadDeclaredKeys(RTextFileName);
    const std::vector<TJavaLine> lines = ReadRJavaLines(RJavaFileName);
    const std::vector<size_t> kept = TRJavaTrimmer(lines, declared).Run();

    // Kept lines are written as read: the bytes already are code page 936.
    std::string out;
    for (size_t index : kept) {
        out += lines[index].Bytes;
        out += "\r\n";
    }
    WriteFileAtomic(target, out);
}

} // namespace velto
