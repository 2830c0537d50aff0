#pragma once

#include <QString>
#include <string>
#include <vector>

#include "desktop/form_tab.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace velto {

struct TPictureJob;

// The icon and launch picture tab: makes every icon and launch picture the project's properties
// name from one chosen picture each, and points the properties at them.
class TPicturesTab : public TFormTab {
    Q_OBJECT
public:
    explicit TPicturesTab(TWindowContext& AContext);

    void btnSelectProjectIconClick();
    void btnSelectProjectLaunchImageClick();
    void btnGenerateProjectIconEverySizeClick();
    void btnGenerateProjectLaunchImageEverySizeClick();
    void cmbProjectLaunchBackColorClick();
    void btnCombineLaunchImageByBackColorClick();
    void btnProcessProjectIconClick();
    void btnProcessProjectLaunchImageClick();
    // Test commands: round the chosen icon's corners into test.png, cut a fixed region of the
    // launch picture into temp.png, both in PictureTestDir().
    void Button4Click();
    void Button5Click();
    // "C:\" on Windows, the system's temporary folder elsewhere; ends with a delimiter.
    static QString PictureTestDir();
    const QString& ProjectIconFileName() const { return FProjectIconFileName; }
    const QString& ProjectLaunchImageFileName() const { return FProjectLaunchImageFileName; }

signals:
    // A picture run finished one more picture: ADone of ATotal are written.
    void PictureWritten(int ADone, int ATotal);

private:
    // The project's folder where the pictures go, or empty after telling the user (in the
    // given English wording) that the project or the picture is missing.
    std::string PictureSaveDir(const std::string& APicture, const char* AEnglishMessage);
    // Writes the pictures on a worker pool under a progress dialog whose Cancel stops before the
    // next picture; every picture written is whole. Says in the message pane how many pictures
    // went to ASaveDir. The first error ends the run and is raised once the workers are done.
    void RunPictureJobs(const char* AButton, const std::string& ASaveDir,
                        const std::vector<TPictureJob>& AJobs);

    QString FProjectLaunchImageFileName;
    QString FProjectIconFileName;
    // The file the icon dialog last returned, kept even when its preview failed.
    QString FIconDialogFileName;
    QLabel* imgProjectIcon = nullptr;
    QLabel* imgProjectLaunchImage = nullptr;
    QLineEdit* edtIconCornerSizePercent = nullptr;
    QLineEdit* edtScaleBaseHeight = nullptr;
    QComboBox* cmbProjectLaunchBackColor = nullptr;
    QLineEdit* edtProjectLaunchBackColor = nullptr;
};

} // namespace velto
