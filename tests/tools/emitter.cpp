// Started by the process tests instead of a shell. Each argument is one step, done in order:
//   out:TEXT, err:TEXT          write TEXT to standard output / standard error
//   outrep:N:C, errrep:N:C      write N copies of the character C
//   hex:BYTES                   write raw bytes given in hex to standard output (hex:E4B8AD)
//   sleep:MS                    pause
//   cwd                         print the current folder and a line break
//   argv                        print each following argument on a line of its own, then stop
//   argv8                       the same, with the arguments as CommandLineArgumentsUtf8 gives them
//   handle:N                    (Windows) print "inherited" when handle value N is open in this
//                               process, else "not inherited"
// Standard output is buffered and flushed before anything goes to standard error, before a
// pause and at the end: the shared pipe sees the steps in order, and consecutive standard
// output steps reach it as a single write.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "common/platform/system.h"

namespace {

char OutBuffer[1 << 16];

void Out(std::string_view AText) {
    std::fwrite(AText.data(), 1, AText.size(), stdout);
}

void Err(std::string_view AText) {
    std::fflush(stdout);
    std::fwrite(AText.data(), 1, AText.size(), stderr);
    std::fflush(stderr);
}

// "N:C" -> N copies of C.
std::string Repeat(std::string_view ASpec) {
    const size_t colon = ASpec.find(':');
    if (colon == std::string_view::npos || colon + 1 >= ASpec.size())
        return {};
    const unsigned long count =
        std::strtoul(std::string(ASpec.substr(0, colon)).c_str(), nullptr, 10);
    return std::string(count, ASpec[colon + 1]);
}

std::string FromHex(std::string_view AHex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < AHex.size(); i += 2)
        bytes +=
            static_cast<char>(std::strtoul(std::string(AHex.substr(i, 2)).c_str(), nullptr, 16));
    return bytes;
}

bool Take(std::string_view& AArg, std::string_view APrefix) {
    if (AArg.substr(0, APrefix.size()) != APrefix)
        return false;
    AArg.remove_prefix(APrefix.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::setvbuf(stdout, OutBuffer, _IOFBF, sizeof OutBuffer);

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (Take(arg, "out:")) {
            Out(arg);
        } else if (Take(arg, "err:")) {
            Err(arg);
        } else if (Take(arg, "outrep:")) {
            Out(Repeat(arg));
        } else if (Take(arg, "errrep:")) {
            Err(Repeat(arg));
        } else if (Take(arg, "hex:")) {
            Out(FromHex(arg));
        } else if (Take(arg, "sleep:")) {
            std::fflush(stdout);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::strtol(std::string(arg).c_str(), nullptr, 10)));
        } else if (arg == "cwd") {
            Out(std::filesystem::current_path().string() + "\n");
        } else if (arg == "argv") {
            for (int j = i + 1; j < argc; ++j)
                Out(std::string(argv[j]) + "\n");
            break;
        } else if (arg == "argv8") {
            const auto arguments = velto::CommandLineArgumentsUtf8(argc, argv);
            for (size_t j = static_cast<size_t>(i) + 1; j < arguments.size(); ++j)
                Out(arguments[j] + "\n");
            break;
#ifdef _WIN32
        } else if (Take(arg, "handle:")) {
            const auto value = std::strtoull(std::string(arg).c_str(), nullptr, 10);
            DWORD flags = 0;
            Out(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)), &flags)
                    ? "inherited\n"
                    : "not inherited\n");
#endif
        } else {
            Err(std::string("emitter: unknown step ") + std::string(arg) + "\n");
            return 2;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
