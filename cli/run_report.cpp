/*
 * Turns a run record into text for people and for patch. RecordDiff walks the record's file
 * changes, names each path through DisplayPath, reports binary files by name only and passes the
 * rest to UnifiedDiff. UnifiedDiff splits both texts into lines, takes dtl's edit script, moves
 * deletions ahead of additions in each block of changes, numbers every step in both texts, then
 * cuts the steps into hunks with Context lines around them. RecordSummary makes one padded,
 * localised line per folder, file, archive, tool and registry key, with different wording for a
 * dry run.
 */
#include "cli/run_report.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <dtl/dtl.hpp>

#include "deployment/deployment.h"

namespace velto::cli {

namespace {

// Lines of unchanged text shown on each side of a change; twice this is the gap that still joins
// two changes into one hunk.
constexpr long long Context = 3;

// Lines with their line feed, so a last line without one differs from the same text with one.
std::vector<std::string> LinesWithBreaks(const std::string& AText) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty text gives no lines; "a\nb" gives "a\n" and "b".
    while (start < AText.size()) {
        const size_t end = AText.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(AText.substr(start));
            break;
        }
        lines.push_back(AText.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

// Line points into the sequence copied in UnifiedDiff, which must outlive ops. Old and New count
// the lines of each text consumed before this step.
struct TOp {
    dtl::edit_t Type;
    const std::string* Line;
    long long Old; // lines of the old text before this one
    long long New;
};

void AppendLine(std::string& AOut, char AMark, const std::string& ALine) {
    AOut += AMark;
    AOut += ALine;
    // Every line without a trailing line feed gets the marker, so only a text's last line can
    // carry it.
    if (ALine.empty() || ALine.back() != '\n')
        AOut += "\n\\ No newline at end of file\n";
}

// Start 4 with length 3 gives "5,3"; start 4 with length 0 gives "4,0".
std::string Range(long long AStart, long long ALength) {
    // An empty range names the line before it, as diff writes it.
    return std::to_string(ALength ? AStart + 1 : AStart) + "," + std::to_string(ALength);
}

// An absent side is not binary; any NUL byte makes a side binary.
bool IsBinary(const std::optional<std::string>& AText) {
    return AText && AText->find('\0') != std::string::npos;
}

} // namespace

std::string UnifiedDiff(const std::string& ABefore, const std::string& AAfter,
                        const std::string& AOldLabel, const std::string& ANewLabel) {
    if (ABefore == AAfter)
        return "";
    const std::vector<std::string> a = LinesWithBreaks(ABefore), b = LinesWithBreaks(AAfter);
    dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
    diff.compose();

    // Kept in a local because the TOp entries point at its strings.
    const auto sequence = diff.getSes().getSequence();
    std::vector<TOp> ops;
    for (const auto& [line, info] : sequence)
        ops.push_back({info.type, &line, 0, 0});
    // Within a block of changes the removed lines come first, as people read a diff.
    for (auto run = ops.begin(); run != ops.end();) {
        // A block is a run of deletions and additions up to the next common line; stable_partition
        // keeps each kind in its own order.
        auto end = std::find_if(run, ops.end(),
                                [](const TOp& AOp) { return AOp.Type == dtl::SES_COMMON; });
        std::stable_partition(run, end, [](const TOp& AOp) { return AOp.Type == dtl::SES_DELETE; });
        // Steps over the common line that ended the block.
        run = end == ops.end() ? end : end + 1;
    }
    // Numbered after the reordering: an addition does not advance the old text and a deletion does
    // not advance the new, so each step's Old and New match where it is printed.
    long long oldLine = 0, newLine = 0;
    for (TOp& op : ops) {
        op.Old = oldLine;
        op.New = newLine;
        if (op.Type != dtl::SES_ADD)
            ++oldLine;
        if (op.Type != dtl::SES_DELETE)
            ++newLine;
    }

    std::string out = "--- " + AOldLabel + "\n+++ " + ANewLabel + "\n";
    const long long count = static_cast<long long>(ops.size());
    long long i = 0;
    while (i < count) {
        if (ops[i].Type == dtl::SES_COMMON) {
            ++i;
            continue;
        }
        // Changes closer than twice the context share one hunk.
        long long lastChange = i;
        // A change joins the hunk when it lies at most six steps after the last change taken:
        // changes at steps 10 and 16 share a hunk, 10 and 17 do not.
        for (long long j = i + 1; j < count && j - lastChange <= 2 * Context; ++j)
            if (ops[j].Type != dtl::SES_COMMON)
                lastChange = j;
        // Leading context is clamped at the start of the text, trailing context at its end.
        const long long first = std::max(0LL, i - Context);
        const long long end = std::min(count, lastChange + 1 + Context);
        long long oldLength = 0, newLength = 0;
        for (long long k = first; k < end; ++k) {
            oldLength += ops[k].Type != dtl::SES_ADD;
            newLength += ops[k].Type != dtl::SES_DELETE;
        }
        // The header starts at the first printed step: if it has Old 2 and New 2 and spans 7 old
        // and 8 new lines, it reads "@@ -3,7 +3,8 @@".
        out += "@@ -" + Range(ops[first].Old, oldLength) + " +" + Range(ops[first].New, newLength) +
               " @@\n";
        for (long long k = first; k < end; ++k)
            AppendLine(out,
                       ops[k].Type == dtl::SES_ADD      ? '+'
                       : ops[k].Type == dtl::SES_DELETE ? '-'
                                                        : ' ',
                       *ops[k].Line);
        // The next search starts after this hunk's trailing context. A later change is at least
        // seven steps past the last one taken, so its leading context never overlaps this hunk.
        i = end;
    }
    return out;
}

// Works on the text of the path alone, without resolving links. A path below the current folder
// becomes relative; the folder itself, a path outside it, or a failed current_path call keeps the
// normalised absolute form.
std::string DisplayPath(const std::string& APath) {
    const std::filesystem::path path = ToNativePath(APath).lexically_normal();
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    if (!ec && path.is_absolute()) {
        const std::filesystem::path relative = path.lexically_relative(current);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".")
            return relative.generic_string();
    }
    return path.generic_string();
}

std::string RecordDiff(const TRunRecord& ARecord) {
    std::string out;
    for (const TFileChange& change : ARecord.Files) {
        const std::string shown = DisplayPath(change.Path);
        // A file with no before-content is new and one with no after-content is removed; those
        // sides are labelled /dev/null.
        const std::string oldLabel = change.Before ? "a/" + shown : "/dev/null";
        const std::string newLabel = change.After ? "b/" + shown : "/dev/null";
        if (IsBinary(change.Before) || IsBinary(change.After)) {
            out += "Binary files " + oldLabel + " and " + newLabel + " differ\n";
            continue;
        }
        // A missing side is compared as empty text, so a new three-line file prints every line
        // with "+" under "@@ -0,0 +1,3 @@".
        out +=
            UnifiedDiff(change.Before.value_or(""), change.After.value_or(""), oldLabel, newLabel);
    }
    return out;
}

std::string RecordSummary(const TRunRecord& ARecord, bool ADryRun) {
    std::vector<std::string> lines;
    auto add = [&](std::initializer_list<std::string_view> ALabel, const std::string& AText) {
        std::string label = GetLangString(ALabel);
        // Labels are padded to nine bytes, not columns; a four-character Chinese label is already
        // twelve bytes and gets no padding.
        label.resize(std::max<size_t>(label.size(), 9), ' ');
        lines.push_back("  " + label + " " + AText);
    };
    for (const std::string& folder : ARecord.CreatedFolders)
        add({"新建目录", "folder"}, DisplayPath(folder));
    for (const TFileChange& change : ARecord.Files) {
        if (!change.Before)
            add({"新建", "new"}, DisplayPath(change.Path));
        else if (!change.After)
            add({"删除", "removed"}, DisplayPath(change.Path));
        else
            add({"修改", "changed"}, DisplayPath(change.Path));
    }
    for (const std::string& unpacked : ARecord.Unpacked)
        add({"解压", "unpacked"}, unpacked);
    for (const std::string& tool : ARecord.ToolRuns)
        add({"工具", "tool"}, tool);
    // Registry values by key: a run registers dozens of values per iOS SDK.
    std::vector<std::pair<std::string, int>> keys;
    for (const std::string& value : ARecord.RegistryChanges) {
        // Each value reads "name: data", and its key is the name up to the last backslash. Only
        // neighbouring values with the same key are merged, so "K\A: 1" followed by "K\B: 2" gives
        // one line, "K: 2 values".
        const std::string name = value.substr(0, value.find(": "));
        const std::string key = name.substr(0, name.rfind('\\'));
        if (keys.empty() || keys.back().first != key)
            keys.emplace_back(key, 0);
        ++keys.back().second;
    }
    for (const auto& [key, count] : keys)
        add({"注册表", "registry"},
            key + ": " + std::to_string(count) + GetLangString({" 个值", " values"}));

    std::string out;
    // A record with nothing in it gives a single sentence, and no "Changed:" heading.
    if (lines.empty())
        return GetLangString(
                   ADryRun ? std::initializer_list<std::string_view>{"演练: 无需修改。",
                                                                     "Dry run: nothing to change."}
                           : std::initializer_list<
                                 std::string_view>{"无需修改, 没有写入任何文件。",
                                                   "Nothing to change; no file was written."}) +
               "\n";
    out =
        GetLangString(
            ADryRun ? std::initializer_list<
                          std::string_view>{"演练: 没有写入任何内容。实际运行将会:",
                                            "Dry run: nothing was written. A real run would make:"}
                    : std::initializer_list<std::string_view>{"已修改:", "Changed:"}) +
        "\n";
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

} // namespace velto::cli
