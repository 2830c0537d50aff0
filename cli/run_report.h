#pragma once

// What a recorded run changed, for people (a summary) and for patch (a unified diff).

#include <string>

#include "deployment/deployment.h"

namespace velto::cli {

// A unified diff (three lines of context) turning ABefore into AAfter, with the headers
// "--- AOldLabel" and "+++ ANewLabel"; empty when the texts are equal. Lines keep their CR, so
// a CR LF file gives a diff that patch applies to it; a last line without a line break is
// marked "\ No newline at end of file".
std::string UnifiedDiff(const std::string& ABefore, const std::string& AAfter,
                        const std::string& AOldLabel, const std::string& ANewLabel);

// The diff of every text file of the record, as "patch -p1" applies it in the current folder:
// "a/" and "b/" before each path relative to it (absolute paths outside it), /dev/null for a
// file created or removed. Binary files are named, not shown.
std::string RecordDiff(const TRunRecord& ARecord);

// One line per change: files, folders, unpacked archives, tools, registry values; in the
// current language. ADryRun words it as what would happen.
std::string RecordSummary(const TRunRecord& ARecord, bool ADryRun);

// The path as the diff and the summary show it: relative to the current folder when below it.
std::string DisplayPath(const std::string& APath);

} // namespace velto::cli
