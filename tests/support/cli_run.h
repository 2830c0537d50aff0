#pragma once

// Runs the built veltosdk as a build machine would: its standard output, standard error and exit
// code read back.

#include <filesystem>
#include <string>
#include <vector>

namespace velto::test {

struct TCliRun {
    std::string Out, Err;
    int ExitCode = -1;
};

// Runs veltosdk with AArguments in AWorkDir, its two output streams kept apart (in files outside
// the folders the tests compare). On Windows the text-mode CR LF line ends are read back as LF.
TCliRun RunCli(const std::vector<std::string>& AArguments, const std::filesystem::path& AWorkDir);

} // namespace velto::test
