// Icon and launch-image properties: every slot the IDE packages names a picture file whose name
// is its size ("36x36.png"; the Android notification icons use "24_24.png").

#include "common/platform/file_system.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

struct TPictureProperty {
    const char* Name;
    int Width;
    int Height;
    const char* Text; // the underscore name for notification icons, else empty
};

const char* const AndroidConditions[] = {
    "'$(Base_Android)'!=''", "'$(Cfg_1_Android)'!=''", "'$(Cfg_2_Android)'!=''"};

const char* const IOSConditions[] = {
    "'$(Base_iOSDevice32)'!=''",   "'$(Cfg_1_iOSDevice32)'!=''",   "'$(Cfg_2_iOSDevice32)'!=''",
    "'$(Base_iOSDevice64)'!=''",   "'$(Cfg_1_iOSDevice64)'!=''",   "'$(Cfg_2_iOSDevice64)'!=''",
    "'$(Base_iOSSimulator)'!=''",  "'$(Cfg_1_iOSSimulator)'!=''",  "'$(Cfg_2_iOSSimulator)'!=''",
};

const TPictureProperty AndroidIcons[] = {
    {"Android_LauncherIcon36", 36, 36, ""},
    {"Android_LauncherIcon48", 48, 48, ""},
    {"Android_LauncherIcon72", 72, 72, ""},
    {"Android_LauncherIcon96", 96, 96, ""},
    {"Android_LauncherIcon144", 144, 144, ""},
    {"Android_NotificationIcon24", 24, 24, "24_24.png"},
    {"Android_NotificationIcon36", 36, 36, "36_36.png"},
    {"Android_NotificationIcon48", 48, 48, "48_48.png"},
    {"Android_NotificationIcon72", 72, 72, "72_72.png"},
    {"Android_NotificationIcon96", 96, 96, "96_96.png"},
};

const TPictureProperty IOSIcons[] = {
    {"iPhone_AppIcon57", 57, 57, ""},      {"iPhone_AppIcon60", 60, 60, ""},
    {"iPhone_AppIcon87", 87, 87, ""},      {"iPhone_AppIcon114", 114, 114, ""},
    {"iPhone_AppIcon120", 120, 120, ""},   {"iPhone_AppIcon180", 180, 180, ""},
    {"iPad_AppIcon72", 72, 72, ""},        {"iPad_AppIcon76", 76, 76, ""},
    {"iPad_AppIcon144", 144, 144, ""},     {"iPad_AppIcon152", 152, 152, ""},
    {"iPhone_Spotlight29", 29, 29, ""},    {"iPhone_Spotlight40", 40, 40, ""},
    {"iPhone_Spotlight58", 58, 58, ""},    {"iPhone_Spotlight80", 80, 80, ""},
    {"iPad_Spotlight40", 40, 40, ""},      {"iPad_Spotlight50", 50, 50, ""},
    {"iPad_Spotlight80", 80, 80, ""},      {"iPad_Spotlight100", 100, 100, ""},
    {"iPad_Setting29", 29, 29, ""},        {"iPad_Setting58", 58, 58, ""},
    {"iPad_AppIcon83_5", 83, 83, ""},      {"iPad_AppIcon167", 167, 167, ""},
    {"iPhone_Spotlight120", 120, 120, ""},
};

const TPictureProperty AndroidLaunchImages[] = {
    {"Android_SplashImage426", 426, 320, ""},
    {"Android_SplashImage470", 470, 320, ""},
    {"Android_SplashImage640", 640, 480, ""},
    {"Android_SplashImage960", 960, 720, ""},
};

const TPictureProperty IOSLaunchImages[] = {
    {"iPad_Launch768", 768, 1004, ""},          {"iPad_Launch768x1024", 768, 1024, ""},
    {"iPad_Launch1024", 1024, 748, ""},         {"iPad_Launch1024x768", 1024, 768, ""},
    {"iPad_Launch1536", 1536, 2008, ""},        {"iPad_Launch1536x2048", 1536, 2048, ""},
    {"iPad_Launch2048", 2048, 1496, ""},        {"iPad_Launch2048x1536", 2048, 1536, ""},
    {"iPhone_Launch320", 320, 480, ""},         {"iPhone_Launch640", 640, 960, ""},
    {"iPhone_Launch640x1136", 640, 1136, ""},   {"iPhone_Launch750", 750, 1334, ""},
    {"iPhone_Launch1242", 1242, 2208, ""},      {"iPhone_Launch2208", 2208, 1242, ""},
    {"iPhone_Launch1136x640", 1136, 640, ""},   {"iPhone_Launch1334", 1334, 750, ""},
    {"iPhone_Launch828", 828, 1792, ""},        {"iPhone_Launch1792", 1792, 828, ""},
    {"iPhone_Launch1125", 1125, 2436, ""},      {"iPhone_Launch2436", 2436, 1125, ""},
    {"iPhone_Launch1242x2688", 1242, 2688, ""}, {"iPhone_Launch2688x1242", 2688, 1242, ""},
    {"iPad_Launch1668", 1668, 2224, ""},        {"iPad_Launch2224", 2224, 1668, ""},
    {"iPad_Launch1668x2388", 1668, 2388, ""},   {"iPad_Launch2388x1668", 2388, 1668, ""},
    {"iPad_Launch2048x2732", 2048, 2732, ""},   {"iPad_Launch2732x2048", 2732, 2048, ""},
};

template <size_t N> bool IsOneOf(const std::string& ACondition, const char* const (&AList)[N]) {
    for (const char* c : AList)
        if (ACondition == c)
            return true;
    return false;
}

template <size_t NA, size_t NI>
bool SavePictures(TProjectConfig& AConfig, const std::string& AProjectFilePath,
                  const TPictureProperty (&AAndroid)[NA], const TPictureProperty (&AIOS)[NI]) {
    if (AProjectFilePath.empty()) {
        DoDeployConfigLog(nullptr, GetLangString({"请选择工程文件", "Please select project file"}));
        return false;
    }
    if (!FileExists(AProjectFilePath)) {
        DoDeployConfigLog(nullptr, GetLangString({"工程文件不存在", "Project file is not exist"}));
        return false;
    }
    TXMLDocument doc;
    doc.LoadFromFile(AProjectFilePath);
    for (TXMLNode group = doc.DocumentElement().first_child(); group; group = group.next_sibling()) {
        if (group.type() != pugi::node_element || std::string_view(group.name()) != "PropertyGroup")
            continue;
        const std::string condition = XMLGetAttribute(group, "Condition");
        if (IsOneOf(condition, AndroidConditions))
            for (const auto& p : AAndroid)
                AConfig.SaveProjectPictureToProjectXMLNode(p.Width, p.Height, p.Name, group, p.Text);
        if (IsOneOf(condition, IOSConditions))
            for (const auto& p : AIOS)
                AConfig.SaveProjectPictureToProjectXMLNode(p.Width, p.Height, p.Name, group, p.Text);
    }
    doc.SaveToFile(AProjectFilePath);
    return true;
}

} // namespace

void TProjectConfig::SaveProjectPictureToProjectXMLNode(int AIconWidth, int AIconHeight,
                                                        const std::string& ANodeName,
                                                        TXMLNode AXMLNode, const std::string& AText) {
    TXMLNode node = AXMLNode.child(ANodeName.c_str());
    if (!node)
        node = XMLAddChild(AXMLNode, ANodeName);
    const char* separator = AText.empty() ? "x" : "_";
    XMLSetText(node, std::to_string(AIconWidth) + separator + std::to_string(AIconHeight) + ".png");
}

bool TProjectConfig::SaveProjectIconToProject(const std::string& AProjectFilePath) {
    return SavePictures(*this, AProjectFilePath, AndroidIcons, IOSIcons);
}

bool TProjectConfig::SaveProjectLaunchImageToProject(const std::string& AProjectFilePath) {
    return SavePictures(*this, AProjectFilePath, AndroidLaunchImages, IOSLaunchImages);
}

} // namespace velto
