#include "common/platform/system.h"

#include <string_view>

namespace velto {

std::string WindowsLanguageNameOfLocale(const std::string& ALocale) {
    std::string code = ALocale;
    if (auto cut = code.find_first_of(".@"); cut != std::string::npos)
        code.erase(cut);
    struct TName {
        std::string_view Code;
        std::string_view Name;
    };
    // The names a Windows of that language shows for itself.
    static constexpr TName Names[] = {
        {"zh_CN", "中文(简体，中国)"},
        {"zh_SG", "中文(简体，新加坡)"},
        {"zh_TW", "中文(繁體，台灣)"},
        {"zh_HK", "中文(繁體，香港特別行政區)"},
        {"en_US", "English (United States)"},
        {"en_GB", "English (United Kingdom)"},
        {"de_DE", "Deutsch (Deutschland)"},
        {"fr_FR", "Français (France)"},
        {"ja_JP", "日本語 (日本)"},
        {"ko_KR", "한국어(대한민국)"},
        {"ru_RU", "Русский (Россия)"},
    };
    for (const auto& n : Names)
        if (code == n.Code)
            return std::string(n.Name);
    if (code.empty() || code == "C" || code == "POSIX")
        return "English (United States)";
    return code; // an unknown locale keeps its own code: it is not Chinese (Simplified, China)
}

} // namespace velto
