// The picture tab's two big commands (every icon, every combined launch image) against
// ImageMagick making the same files, one convert process per file, Lanczos filter, PNG out.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include "common/platform/process.h"
#include "desktop/dialogs.h"
#include "desktop/stavro_form.h"

namespace {

namespace fs = std::filesystem;

// Returns the wall time of one call to ARun in milliseconds, from the monotonic clock, so changes
// to the system clock cannot skew it.
double TimeMs(const std::function<void()>& ARun) {
    const auto start = std::chrono::steady_clock::now();
    ARun();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A picture with detail everywhere, so that scaling has real work to do.
QString MakeSource(const QString& APath, int AWidth, int AHeight) {
    // Fills a gradient, then draws 200 ellipses whose hue, place and size shift with i: for i = 5
    // on a 1024x1024 picture that is hue 185, corner (265, 485) and size 45x45.
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, AWidth, AHeight);
    gradient.setColorAt(0, QColor(20, 120, 240));
    gradient.setColorAt(1, QColor(250, 180, 40));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 200; ++i) {
        painter.setPen(QColor::fromHsv((i * 37) % 360, 200, 220));
        painter.drawEllipse((i * 53) % AWidth, (i * 97) % AHeight, 40 + i % 90, 40 + i % 70);
    }
    painter.end();
    // Qt picks the file format from the path's suffix, so both sources are written as PNG.
    image.save(APath);
    return APath;
}

// Path of one generated PNG and its pixel size, read from the file's header without decoding the
// image.
struct TOutput {
    QString Path;
    QSize Size;
};

// The PNG files below ADir written after AStart.
std::vector<TOutput> Written(const QString& ADir, const fs::file_time_type& AStart) {
    std::vector<TOutput> files;
    QDirIterator it(ADir, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only files written at or after AStart count, so listing after the launch command leaves
        // out the icons made just before.
        if (fs::last_write_time(path.toStdString()) >= AStart)
            files.push_back({path, QImageReader(path).size()});
    }
    return files;
}

// Runs one convert per output, one after another, and times the whole loop. AExtra goes between
// -resize's size and a second copy of that size, so an option ending in -extent takes that copy as
// its argument.
double ImageMagick(const QString& ASource, const std::vector<TOutput>& AFiles, const QString& AOutDir,
                   const char* AExtra) {
    return TimeMs([&] {
        int n = 0;
        for (const TOutput& f : AFiles) {
            const QString size = QStringLiteral("%1x%2").arg(f.Size.width()).arg(f.Size.height());
            // n starts at 0 on each call, so the second call writes over the first call's files in
            // the shared output folder.
            const QString out = AOutDir + QStringLiteral("/im%1.png").arg(n++);
            std::string line = "convert \"" + ASource.toStdString() + "\" -filter Lanczos -resize " +
                               size.toStdString() + AExtra + " " + size.toStdString() + " \"" +
                               out.toStdString() + "\"";
            velto::RunProcess(line, "", nullptr);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs a shell lookup for convert and stops early if it is not on PATH.
    if (std::system("command -v convert > /dev/null") != 0) {
        std::fprintf(stderr, "ImageMagick's convert is needed: apt-get install imagemagick\n");
        return 1;
    }
    using namespace velto;
    TDialogSeam::SetHeadless(true);
    QTemporaryDir work, app_dir;
    const QString project = work.path() + QStringLiteral("/Bench.dproj");
    {
        // A project that is only an empty root element; the commands below are pointed at it.
        QFile f(project);
        f.open(QIODevice::WriteOnly);
        f.write("<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\"/>");
    }
    const QString icon = MakeSource(app_dir.path() + QStringLiteral("/icon.png"), 1024, 1024);
    const QString launch = MakeSource(app_dir.path() + QStringLiteral("/launch.png"), 1242, 2208);

    TfrmStavro form(app_dir.path());
    form.findChild<QComboBox*>(QStringLiteral("edtProjectFilePath"))->setEditText(project);
    auto click = [&](const char* AName) {
        form.findChild<QAbstractButton*>(QString::fromLatin1(AName))->click();
    };
    // Each file name is queued before the click that opens the file dialog to pick it.
    TFileDialog::SetNextFileName(icon);
    click("btnSelectProjectIcon");
    TFileDialog::SetNextFileName(launch);
    click("btnSelectProjectLaunchImage");
    form.findChild<QLineEdit*>(QStringLiteral("edtProjectLaunchBackColor"))->setText(QStringLiteral("FFFFFFFF"));

    // Taken just before the click, so Written finds only this command's files.
    const auto iconStart = fs::file_time_type::clock::now();
    const double ourIcons = TimeMs([&] { click("btnGenerateProjectIconEverySize"); });
    const auto icons = Written(work.path(), iconStart);
    const auto launchStart = fs::file_time_type::clock::now();
    const double ourLaunch = TimeMs([&] { click("btnCombineLaunchImageByBackColor"); });
    const auto launches = Written(work.path(), launchStart);

    QTemporaryDir imOut;
    // The "!" tells ImageMagick to resize to the exact size, ignoring the aspect ratio.
    const double imIcons = ImageMagick(icon, icons, imOut.path(), "!");
    const double imLaunch = ImageMagick(launch, launches, imOut.path(),
                                        " -background white -gravity center -extent");

    std::printf("Pictures from one 1024x1024 icon and one 1242x2208 launch picture.\n\n");
    std::printf("%-22s %6s %12s %16s %8s\n", "command", "files", "ours ms", "ImageMagick ms", "ratio");
    std::printf("%-22s %6zu %12.0f %16.0f %8.2f\n", "icons", icons.size(), ourIcons, imIcons,
                ourIcons / imIcons);
    std::printf("%-22s %6zu %12.0f %16.0f %8.2f\n", "combined launch images", launches.size(),
                ourLaunch, imLaunch, ourLaunch / imLaunch);
    // A ratio of sums, so the slower command weighs more: 300 + 200 ms against 1000 + 600 ms gives
    // 0.31.
    std::printf("\nratio ours/ImageMagick, both commands: %.2f (target <= 0.5)\n",
                (ourIcons + ourLaunch) / (imIcons + imLaunch));
    return 0;
}
