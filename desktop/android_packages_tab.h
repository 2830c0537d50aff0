#pragma once

#include <QString>
#include <functional>

#include "desktop/form_tab.h"

class QCheckBox;

namespace velto {

// The Android jar tab: the jars and aars the SDK adds to the project, and the project's R.jar
// built from the aars' resources.
class TAndroidPackagesTab : public TFormTab {
    Q_OBJECT
public:
    explicit TAndroidPackagesTab(TWindowContext& AContext);

    // The Delphi version whose Android SDK builds the R.jar (chosen on the jar builder tab).
    std::function<QString()> OnGetDelphiVersion;

    void btnAddAndroidJarClick();
    void btnAddAndroidAarClick();
    void btnProcessAndroidJarClick();
    void btnProcessAndroidAARClick();
    void btnGenerateAndroidAARClick();

private:
    // Adds the files the user picks, relative to the project, unless the memo lists them.
    void AddPackageFilesToMemo(QPlainTextEdit* AMemo, const QString& AFilter);

    QPlainTextEdit* memAndroidJars = nullptr;
    QPlainTextEdit* memAndroidAars = nullptr;
    QCheckBox* chkGenerateAndroid64AAR = nullptr;
};

} // namespace velto
