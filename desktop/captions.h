/*
 * Holds every caption text as a compile-time TLangKindStringArray whose first slot is the Chinese
 * text and second the English. CaptionTable links them to the window by object name: each row
 * names a tab page, label or button, or the window itself, and points at the array holding its
 * text. Because the arrays are inline constexpr, each is one object across the whole program, so
 * the table's pointers refer to the same arrays in every file that includes this header. Adding a
 * caption means adding both the array and its table row.
 */
#pragma once

// The captions the language switch sets, and the controls that show them.

#include <array>
#include <string_view>

#include "common/lang.h"

namespace velto {

// Shown as the window's own title through the table's first row.
inline constexpr TLangKindStringArray Langs_AppCaption = {"三方SDKStavro工具",
                                                          "Stavro Tools For SDK", ""};
inline constexpr TLangKindStringArray Langs_NewConfig = {"新建配置文件", "New Config", ""};
inline constexpr TLangKindStringArray Langs_OpenConfig = {"打开配置文件", "Open Config", ""};
inline constexpr TLangKindStringArray Langs_SaveConfig = {"保存配置文件", "Save Config", ""};
inline constexpr TLangKindStringArray Langs_CurrentConfig = {
    "当前配置文件:", "Current Config:", ""};
inline constexpr TLangKindStringArray Langs_SelectProject = {"选择工程文件", "Select Project", ""};
inline constexpr TLangKindStringArray Langs_ProcessConfigToProject = {"配置到该工程",
                                                                      "Process Config", ""};
inline constexpr TLangKindStringArray Langs_CurrentProject = {
    "待处理工程文件:", "Current Project:", ""};
// The six texts from here to Langs_IconAndLaunchConfig caption the six pages tsDeployConfig,
// tsVariable, tsAndroidManifestConfig, tsAndroidJar, tsIOSConfig and tsIconConfig; the batch tab's
// page, TabSheet1, has no row.
inline constexpr TLangKindStringArray Langs_DeployConfig = {"布署配置", "Deployment", ""};
inline constexpr TLangKindStringArray Langs_SDKVariableConfig = {"SDK变量配置", "SDK Variable", ""};
// Bound to tsAndroidManifestConfig, the tab that holds both the permission memo and the component
// memo.
inline constexpr TLangKindStringArray Langs_AndroidPermissionConfig = {"Android权限配置",
                                                                       "Android Permission", ""};
inline constexpr TLangKindStringArray Langs_AndroidJarConfig = {"AndroidJar配置", "Android Jar",
                                                                ""};
inline constexpr TLangKindStringArray Langs_IOSFrameworkConfig = {"IOS库配置", "IOS Framework", ""};
inline constexpr TLangKindStringArray Langs_IconAndLaunchConfig = {"APP图标和启动图片设置",
                                                                   "AppIcon LaunchImage", ""};
inline constexpr TLangKindStringArray Langs_DeployTargetPlatform = {
    "布署目标平台:", "Target platform:", ""};
inline constexpr TLangKindStringArray Langs_DeployLocalDirOrFile = {
    "资源的本地目录或文件:", "Local Directory or File:", ""};
inline constexpr TLangKindStringArray Langs_DeployRemoteDirOrFile = {
    "布署到远程目录或文件:", "Remote Directory or File:", ""};
inline constexpr TLangKindStringArray Langs_DeploySelectDir = {"选择文件夹", "Select Directory",
                                                               ""};
inline constexpr TLangKindStringArray Langs_DeploySelectFile = {"选择文件", "Select File", ""};
inline constexpr TLangKindStringArray Langs_DeployAddToGrid = {"添加到表格", "Add to Grid", ""};
// Bound to btnSaveDeployConfig, while Langs_DeployDelToGrid goes to btnDeleteDeployConfig;
// constant names and object names often differ, so find a control's text through the table, not by
// name.
inline constexpr TLangKindStringArray Langs_DeploySaveToGrid = {"保存修改", "Save", ""};
inline constexpr TLangKindStringArray Langs_DeployDelToGrid = {"删除项", "Delete Selected", ""};
inline constexpr TLangKindStringArray Langs_DeployPreviewFileList = {
    "预览所需布署的文件列表", "Preview need deployed files", ""};
inline constexpr TLangKindStringArray Langs_DeployPreviewTargetPlatform = {
    "预览的目标平台:", "Preview target platform:", ""};
inline constexpr TLangKindStringArray Langs_PreviewDeployConfig = {"预览文件布署", "Preview", ""};
inline constexpr TLangKindStringArray Langs_ProcessDeployConfig = {"处理文件布署", "Process", ""};
// Adjacent string literals join into one text per language, so each slot stays a single string
// however the source lines are split.
inline constexpr TLangKindStringArray Langs_VariableHint = {
    "SDK变量的作用:"
    "当一个SDK应用到不同的APP时，有些参数是不同的，比如包名、AppID等，把这个参数作为变量，以便让该"
    "配置文件适用于所有工程",
    "Use of SDK-Variable:When an SDK is applied to different apps, some parameters are different, "
    "such as package name, appid, etc. take this parameter as a variable to make the configuration "
    "file applicable to all projects",
    ""};
inline constexpr TLangKindStringArray Langs_AndroidPermissionHint = {
    "Android权限项:", "Android Permissions:", ""};
// Bound to btnProcessAndroidUsersPermissions, the button beside the permissions memo on the
// manifest tab.
inline constexpr TLangKindStringArray Langs_ProcessAndroidPermissions = {"处理权限项",
                                                                         "Process Permissions", ""};
inline constexpr TLangKindStringArray Langs_AndroidComponentHint = {
    "Android组件(Activity/Service/BroadCast Recevicer/Content provider):",
    "Android Components(Activity/Service/BroadCast Recevicer/Content provider):", ""};
inline constexpr TLangKindStringArray Langs_ProcessAndroidApplicationChildNodes = {
    "处理Android组件", "Process Components", ""};
inline constexpr TLangKindStringArray Langs_AddAndroidJar = {"添加AndroidJar", "Add Android Jar",
                                                             ""};
inline constexpr TLangKindStringArray Langs_ProcessAndroidJar = {"处理AndroidJar",
                                                                 "Process Android Jar", ""};
inline constexpr TLangKindStringArray Langs_AddAndroidAar = {"添加AndroidAar", "Add Android Aar",
                                                             ""};
inline constexpr TLangKindStringArray Langs_ProcessAndroidAAR = {"处理AndroidAar",
                                                                 "Process Android Aar", ""};
// Captions btnGenerateAndroidAAR, the button whose click runs GenerateProject_R_Java_Jar on the
// jar tab.
inline constexpr TLangKindStringArray Langs_GenerateAndroidAAR = {"生成R.jar", "Generate R.jar",
                                                                  ""};
// Both languages quote the same English options path, so the path text must be changed in both
// slots together.
inline constexpr TLangKindStringArray Langs_IOSLinkerOptionsHint = {
    "链接参数(Project Options->Building->Delphi Compiler->Linking->options passed to LD linker):",
    "Linker Options(Project Options->Building->Delphi Compiler->Linking->options passed to LD "
    "linker):",
    ""};
inline constexpr TLangKindStringArray Langs_ProcessIOSLinkerOptions = {
    "处理链接参数", "Process IOS Linker Options", ""};
// Both texts tell the user to refresh each iPhone SDK's local file cache in the SDK Manager after
// the frameworks are added.
inline constexpr TLangKindStringArray Langs_AddIOSFrameworkHint = {
    "注意:添加完之后还需要在SDK Manager中给每个SDK点击\"Upate Local File Cache\"",
    "Attention:After do that,you must click \"Upate Local File Cache\" button on every iPhoneSDK "
    "at SDK Manager",
    ""};
inline constexpr TLangKindStringArray Langs_AddFrameworksToAllIOSSDK = {
    "添加下面的框架到所有的iPhone SDK", "Add Frameworks below to All iPhone SDKs", ""};
inline constexpr TLangKindStringArray Langs_AddDylibsToAllIOSSDK = {
    "添加下面的库到所有的iPhone SDK", "Add Dylibs below to All iPhone SDKs", ""};
// The template file name appears in both languages, so renaming the template means changing both
// texts.
inline constexpr TLangKindStringArray Langs_ProcessIOSPlistRootNodes = {
    "添加下面的配置到info.plist.TemplateiOS.xml", "Add Configs below to info.plist.TemplateiOS.xml",
    ""};
// Bound to lblAppIconHint, and Langs_AppLaunchImage likewise to lblAppLaunchImageHint.
inline constexpr TLangKindStringArray Langs_AppIcon = {"App图标:", "App Icon:", ""};
inline constexpr TLangKindStringArray Langs_SelectProjectIcon = {"选取图标文件", "Select App Icon",
                                                                 ""};
// This and Langs_GenerateProjectLaunchImageEverySize share one English text; only their Chinese
// texts differ.
inline constexpr TLangKindStringArray Langs_GenerateProjectIconEverySize = {
    "生成各种尺寸到工程目录", "Generate every size to project directory", ""};
// Bound to btnProcessProjectIcon; Langs_SetAsProjectLaunchImage likewise goes to
// btnProcessProjectLaunchImage.
inline constexpr TLangKindStringArray Langs_SetAsProjectIcon = {"设置为工程图标",
                                                                "Set as project icon", ""};
inline constexpr TLangKindStringArray Langs_AppLaunchImage = {
    "App启动图片:", "App LaunchImage:", ""};
inline constexpr TLangKindStringArray Langs_SelectProjectLaunchImage = {
    "选择启动图片或图标", "Select App LaunchImage or Icon", ""};
inline constexpr TLangKindStringArray Langs_GenerateProjectLaunchImageEverySize = {
    "直接生成各种尺寸到工程目录", "Generate every size to project directory", ""};
inline constexpr TLangKindStringArray Langs_SetAsProjectLaunchImage = {
    "设置为工程启动图片", "Set as project launch image", ""};
inline constexpr TLangKindStringArray Langs_LaunchImageScaleBaseHeightHint = {
    "图片放大的基准高度:", "Base height of scale image:", ""};
inline constexpr TLangKindStringArray Langs_LaunchImageBackColorHint = {
    "选择合成的背景颜色:", "Select backgroud-color for combine:", ""};
inline constexpr TLangKindStringArray Langs_BackColorHexCodeHint = {
    "或背景颜色16进制代码:", "Or Hex of backgroud-color:", ""};
inline constexpr TLangKindStringArray Langs_CombineLaunchImageByBackColor = {
    "或根据背景颜色合成启动图片", "Combine launch image to project directory", ""};

// One row of the caption table. Texts points at one of the inline constexpr arrays above, which
// last for the whole program, so a row never outlives its text.
struct TCaptionBinding {
    std::string_view ObjectName; // empty: the window itself
    const TLangKindStringArray* Texts;
};

// The 54 is the exact row count, and each object name appears once. One row more than the count
// will not compile, and a count above the rows would leave value-initialized rows with a null
// Texts pointer.
inline constexpr std::array<TCaptionBinding, 54> CaptionTable = {{
    {"", &Langs_AppCaption},
    {"btnNewConfig", &Langs_NewConfig},
    {"btnOpenConfig", &Langs_OpenConfig},
    {"btnSaveConfig", &Langs_SaveConfig},
    {"lblCurrentConfig", &Langs_CurrentConfig},
    {"btnSelectProject", &Langs_SelectProject},
    {"btnProcessConfigToProject", &Langs_ProcessConfigToProject},
    {"lblCurrentProject", &Langs_CurrentProject},
    {"tsDeployConfig", &Langs_DeployConfig},
    {"tsVariable", &Langs_SDKVariableConfig},
    {"tsAndroidManifestConfig", &Langs_AndroidPermissionConfig},
    {"tsAndroidJar", &Langs_AndroidJarConfig},
    {"tsIOSConfig", &Langs_IOSFrameworkConfig},
    {"tsIconConfig", &Langs_IconAndLaunchConfig},
    {"lblDeployTargetPlatform", &Langs_DeployTargetPlatform},
    {"lblDeployLocalDirOrFile", &Langs_DeployLocalDirOrFile},
    {"lblDeployRemoteDirOrFile", &Langs_DeployRemoteDirOrFile},
    {"btnSelectDeployConfigLocalDir", &Langs_DeploySelectDir},
    {"btnSelectDeployConfigLocalFile", &Langs_DeploySelectFile},
    {"btnAddDeployConfigToGrid", &Langs_DeployAddToGrid},
    {"btnSaveDeployConfig", &Langs_DeploySaveToGrid},
    {"btnDeleteDeployConfig", &Langs_DeployDelToGrid},
    {"lblDeployPreviewFileList", &Langs_DeployPreviewFileList},
    {"lblDeployPreviewTargetPlatform", &Langs_DeployPreviewTargetPlatform},
    {"btnPreviewDeployConfig", &Langs_PreviewDeployConfig},
    {"btnProcessDeployConfig", &Langs_ProcessDeployConfig},
    {"lblVariableHint", &Langs_VariableHint},
    {"lblAndroidPermissionHint", &Langs_AndroidPermissionHint},
    {"btnProcessAndroidUsersPermissions", &Langs_ProcessAndroidPermissions},
    {"lblAndroidComponentHint", &Langs_AndroidComponentHint},
    {"btnProcessAndroidApplicationChildNodes", &Langs_ProcessAndroidApplicationChildNodes},
    {"btnAddAndroidJar", &Langs_AddAndroidJar},
    {"btnProcessAndroidJar", &Langs_ProcessAndroidJar},
    {"btnAddAndroidAar", &Langs_AddAndroidAar},
    {"btnProcessAndroidAAR", &Langs_ProcessAndroidAAR},
    {"btnGenerateAndroidAAR", &Langs_GenerateAndroidAAR},
    {"lblIOSLinkerOptionsHint", &Langs_IOSLinkerOptionsHint},
    {"btnProcessIOSLinkerOptions", &Langs_ProcessIOSLinkerOptions},
    {"lblAddIOSFrameworkHint", &Langs_AddIOSFrameworkHint},
    {"btnAddFrameworksToAllIOSSDK", &Langs_AddFrameworksToAllIOSSDK},
    {"btnAddDylibsToAllIOSSDK", &Langs_AddDylibsToAllIOSSDK},
    {"btnProcessIOSPlistRootNodes", &Langs_ProcessIOSPlistRootNodes},
    {"lblAppIconHint", &Langs_AppIcon},
    {"btnSelectProjectIcon", &Langs_SelectProjectIcon},
    {"btnGenerateProjectIconEverySize", &Langs_GenerateProjectIconEverySize},
    {"btnProcessProjectIcon", &Langs_SetAsProjectIcon},
    {"lblAppLaunchImageHint", &Langs_AppLaunchImage},
    {"btnSelectProjectLaunchImage", &Langs_SelectProjectLaunchImage},
    {"btnGenerateProjectLaunchImageEverySize", &Langs_GenerateProjectLaunchImageEverySize},
    {"btnProcessProjectLaunchImage", &Langs_SetAsProjectLaunchImage},
    {"lblLaunchImageScaleBaseHeightHint", &Langs_LaunchImageScaleBaseHeightHint},
    {"lblLaunchImageBackColorHint", &Langs_LaunchImageBackColorHint},
    {"lblBackColorHexCodeHint", &Langs_BackColorHexCodeHint},
    {"btnCombineLaunchImageByBackColor", &Langs_CombineLaunchImageByBackColor},
}};

} // namespace velto
