#pragma once

#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace velto {

class TProjectConfig;
class TWindowContext;

// The Android manifest tab: the permissions and the application's components (activities,
// services, receivers, providers) the SDK adds to the project's manifest template.
class TAndroidManifestTab : public QWidget {
    Q_OBJECT
public:
    explicit TAndroidManifestTab(TWindowContext& AContext);

    // Takes the SDK variables, as the variables tab shows them, into the window's configuration.
    std::function<void()> OnCollectVariables;

    void NewConfig();
    void LoadConfig(const TProjectConfig& AConfig);
    void SaveConfig(TProjectConfig& AConfig) const;

    void btnProcessAndroidUsersPermissionsClick();
    void btnProcessAndroidApplicationChildNodesClick();

private:
    TWindowContext& FContext;
    QPlainTextEdit* memAndroidUsersPermissions = nullptr;
    QPlainTextEdit* memAndroidApplicationChildNodes = nullptr;
};

} // namespace velto
