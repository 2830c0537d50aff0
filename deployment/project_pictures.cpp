// Icon and launch-image properties: every slot the IDE packages names a picture file whose name
// is its size ("36x36.png"; the Android notification icons use "24_24.png").

#include "deployment/project_pictures.h"

#include "common/lang.h"
#include "common/platform/file_system.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

// Condition attributes of the Android PropertyGroups of the base and the two numbered
// configurations; they are matched as exact strings, so a group whose condition is spelled any
// other way is left alone.
const char* const AndroidConditions[] = {
    "'$(Base_Android)'!=''", "'$(Cfg_1_Android)'!=''", "'$(Cfg_2_Android)'!=''"};

// Three iOS targets times the same three configurations; a group matching any of the nine receives
// every iOS picture.
const char* const IOSConditions[] = {
    "'$(Base_iOSDevice32)'!=''",   "'$(Cfg_1_iOSDevice32)'!=''",   "'$(Cfg_2_iOSDevice32)'!=''",
    "'$(Base_iOSDevice64)'!=''",   "'$(Cfg_1_iOSDevice64)'!=''",   "'$(Cfg_2_iOSDevice64)'!=''",
    "'$(Base_iOSSimulator)'!=''",  "'$(Cfg_1_iOSSimulator)'!=''",  "'$(Cfg_2_iOSSimulator)'!=''",
};

using enum TPicturePlatform;

// Sizes repeat across slots (72x72 for an Android launcher icon and an iPad icon, 40x40 for two
// Spotlight slots), and such slots then name the same file. Entries without a property are skipped
// by SavePictures and reach only callers of ProjectIconPictures.
const TProjectPicture IconPictures[] = {
    {Android, "Android_LauncherIcon36", 36, 36},
    {Android, "Android_LauncherIcon48", 48, 48},
    {Android, "Android_LauncherIcon72", 72, 72},
    {Android, "Android_LauncherIcon96", 96, 96},
    {Android, "Android_LauncherIcon144", 144, 144},
    {Android, "Android_NotificationIcon24", 24, 24, '_'},
    {Android, "Android_NotificationIcon36", 36, 36, '_'},
    {Android, "Android_NotificationIcon48", 48, 48, '_'},
    {Android, "Android_NotificationIcon72", 72, 72, '_'},
    {Android, "Android_NotificationIcon96", 96, 96, '_'},
    {IOS, "iPhone_AppIcon57", 57, 57},
    {IOS, "iPhone_AppIcon60", 60, 60},
    {IOS, "iPhone_AppIcon87", 87, 87},
    {IOS, "iPhone_AppIcon114", 114, 114},
    {IOS, "iPhone_AppIcon120", 120, 120},
    {IOS, "iPhone_AppIcon180", 180, 180},
    {IOS, "iPad_AppIcon72", 72, 72},
    {IOS, "iPad_AppIcon76", 76, 76},
    {IOS, "iPad_AppIcon144", 144, 144},
    {IOS, "iPad_AppIcon152", 152, 152},
    {IOS, "iPhone_Spotlight29", 29, 29},
    {IOS, "iPhone_Spotlight40", 40, 40},
    {IOS, "iPhone_Spotlight58", 58, 58},
    {IOS, "iPhone_Spotlight80", 80, 80},
    {IOS, "iPad_Spotlight40", 40, 40},
    {IOS, "iPad_Spotlight50", 50, 50},
    {IOS, "iPad_Spotlight80", 80, 80},
    {IOS, "iPad_Spotlight100", 100, 100},
    {IOS, "iPad_Setting29", 29, 29},
    {IOS, "iPad_Setting58", 58, 58},
    // The IDE asks for an 83.5 point icon and packages it as 83 x 83 pixels.
    {IOS, "iPad_AppIcon83_5", 83, 83},
    {IOS, "iPad_AppIcon167", 167, 167},
    {IOS, "iPhone_Spotlight120", 120, 120},
    // Sizes the stores and older IDE versions ask for.
    {IOS, nullptr, 28, 28},
    {IOS, nullptr, 32, 32},
    {Android, nullptr, 108, 108},
    {IOS, nullptr, 83, 83, 'x', "83.5x83.5.png"},
};

// Width comes first in each file name, so the portrait and landscape images of one screen are
// distinct files: iPhone_Launch1242 names 1242x2208.png, iPhone_Launch2208 names 2208x1242.png.
const TProjectPicture LaunchImagePictures[] = {
    {Android, "Android_SplashImage426", 426, 320},
    {Android, "Android_SplashImage470", 470, 320},
    {Android, "Android_SplashImage640", 640, 480},
    {Android, "Android_SplashImage960", 960, 720},
    {IOS, "iPad_Launch768", 768, 1004},
    {IOS, "iPad_Launch768x1024", 768, 1024},
    {IOS, "iPad_Launch1024", 1024, 748},
    {IOS, "iPad_Launch1024x768", 1024, 768},
    {IOS, "iPad_Launch1536", 1536, 2008},
    {IOS, "iPad_Launch1536x2048", 1536, 2048},
    {IOS, "iPad_Launch2048", 2048, 1496},
    {IOS, "iPad_Launch2048x1536", 2048, 1536},
    {IOS, "iPhone_Launch320", 320, 480},
    {IOS, "iPhone_Launch640", 640, 960},
    {IOS, "iPhone_Launch640x1136", 640, 1136},
    {IOS, "iPhone_Launch750", 750, 1334},
    {IOS, "iPhone_Launch1242", 1242, 2208},
    {IOS, "iPhone_Launch2208", 2208, 1242},
    {IOS, "iPhone_Launch1136x640", 1136, 640},
    {IOS, "iPhone_Launch1334", 1334, 750},
    {IOS, "iPhone_Launch828", 828, 1792},
    {IOS, "iPhone_Launch1792", 1792, 828},
    {IOS, "iPhone_Launch1125", 1125, 2436},
    {IOS, "iPhone_Launch2436", 2436, 1125},
    {IOS, "iPhone_Launch1242x2688", 1242, 2688},
    {IOS, "iPhone_Launch2688x1242", 2688, 1242},
    {IOS, "iPad_Launch1668", 1668, 2224},
    {IOS, "iPad_Launch2224", 2224, 1668},
    {IOS, "iPad_Launch1668x2388", 1668, 2388},
    {IOS, "iPad_Launch2388x1668", 2388, 1668},
    {IOS, "iPad_Launch2048x2732", 2048, 2732},
    {IOS, "iPad_Launch2732x2048", 2732, 2048},
    // Older iPad Pro portrait size, named by no property.
    {IOS, nullptr, 1496, 2048},
};

// Exact, case-sensitive comparison; the array reference lets the size come from the table itself.
template <size_t N> bool IsOneOf(const std::string& ACondition, const char* const (&AList)[N]) {
    for (const char* c : AList)
        if (ACondition == c)
            return true;
    return false;
}

// Refuses an empty or missing path with a logged message and false, leaving the file untouched;
// otherwise rewrites the picture properties of each matching PropertyGroup and saves the whole
// document back.
bool SavePictures(TProjectConfig& AConfig, const std::string& AProjectFilePath,
                  std::span<const TProjectPicture> APictures) {
    if (AProjectFilePath.empty()) {
        DoDeployConfigLog(nullptr, GetLangString({"请选择工程文件", "Please select project file"}));
        return false;
    }
    if (!FileExists(AProjectFilePath)) {
        DoDeployConfigLog(nullptr, GetLangString({"工程文件不存在", "Project file is not exist"}));
        return false;
    }
    // Only the '_' pictures pass a non-empty text, and that alone makes
    // SaveProjectPictureToProjectXMLNode use '_': Android_NotificationIcon24 becomes 24_24.png,
    // while Android_LauncherIcon36 gets an empty text and becomes 36x36.png.
    const auto writeInto = [&](TXMLNode AGroup, TPicturePlatform APlatform) {
        for (const TProjectPicture& p : APictures)
            if (p.Platform == APlatform && p.Property)
                AConfig.SaveProjectPictureToProjectXMLNode(
                    p.Width, p.Height, p.Property, AGroup,
                    p.Separator == '_' ? ProjectPictureFileName(p) : std::string());
    };
    TXMLDocument doc;
    doc.LoadFromFile(AProjectFilePath);
    // Only direct children of the root element are visited; a PropertyGroup nested deeper is not
    // searched.
    for (TXMLNode group = doc.DocumentElement().first_child(); group;
         group = group.next_sibling()) {
        if (group.type() != pugi::node_element || std::string_view(group.name()) != "PropertyGroup")
            continue;
        const std::string condition = XMLGetAttribute(group, "Condition");
        // The two tables share no string, so each group is written for at most one platform.
        if (IsOneOf(condition, AndroidConditions))
            writeInto(group, TPicturePlatform::Android);
        if (IsOneOf(condition, IOSConditions))
            writeInto(group, TPicturePlatform::IOS);
    }
    // Saved even when no group matched, so the file is rewritten in every case that gets this far.
    doc.SaveToFile(AProjectFilePath);
    return true;
}

} // namespace

// Spans over the static tables, valid for the whole program run.
std::span<const TProjectPicture> ProjectIconPictures() {
    return IconPictures;
}

std::span<const TProjectPicture> ProjectLaunchImagePictures() {
    return LaunchImagePictures;
}

// A fixed name wins over the size: the nameless 83 by 83 entry gives 83.5x83.5.png, while
// iPad_AppIcon83_5 gives 83x83.png.
std::string ProjectPictureFileName(const TProjectPicture& APicture) {
    if (APicture.FixedName)
        return APicture.FixedName;
    return std::to_string(APicture.Width) + APicture.Separator + std::to_string(APicture.Height) +
           ".png";
}

// Reuses the first child of that name or appends one, then overwrites its text, so repeated saves
// leave one node per property; AText only picks the separator, 'x' when empty and '_' otherwise.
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
    return SavePictures(*this, AProjectFilePath, IconPictures);
}

bool TProjectConfig::SaveProjectLaunchImageToProject(const std::string& AProjectFilePath) {
    return SavePictures(*this, AProjectFilePath, LaunchImagePictures);
}

} // namespace velto
