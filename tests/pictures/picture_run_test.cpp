// The "every picture of a project" run: which files it writes (the project's picture table plus
// the push SDK icons), that a rerun leaves the files alone, and how a stop or an error ends it.

#include <QColor>
#include <QImage>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

#include "common/error.h"
#include "deployment/project_pictures.h"
#include "pictures/picture_run.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;

// Each test writes into a fresh temporary folder. FMessages records message boxes, and the icon
// test checks that there are none.
class PictureRunTest : public ::testing::Test {
protected:
    // Saves a blue picture of the given size as source.png and returns its path. A later call
    // overwrites the file.
    std::string Source(int AWidth, int AHeight) const {
        QImage image(AWidth, AHeight, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        const std::string path = FDir.File("source.png");
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    std::string ProjectDir() const {
        fs::create_directories(FDir.Path() / "project");
        // Returned with a trailing slash, the form in which the picture routines take folders.
        return (FDir.Path() / "project").string() + "/";
    }
    QImage Load(const std::string& ARelative) const {
        return QImage(QString::fromStdString((FDir.Path() / "project" / ARelative).string()));
    }
    // Fails the test for any name seen twice, because two jobs would then write the same file.
    static std::set<std::string> Names(const std::vector<TPictureJob>& AJobs) {
        std::set<std::string> names;
        for (const TPictureJob& job : AJobs)
            EXPECT_TRUE(names.insert(job.Name).second) << "written twice: " << job.Name;
        return names;
    }

    test::TempDir FDir;
    test::TMessageRecorder FMessages;
};

// Every file a property names is made, once, in the size its name gives.
TEST_F(PictureRunTest, IconRunWritesEveryTableFileOnceAndThePushIcons) {
    const std::string dir = ProjectDir();
    // 0.15 rounds each icon's corners by 15% of its size, which is why pixel 0,0 of every table
    // output below is transparent.
    const std::vector<TPictureJob> jobs = ProjectIconJobs(Source(64, 64), dir, 0.15);
    const std::set<std::string> names = Names(jobs);
    EXPECT_EQ(jobs.size(), 60u);
    for (const TProjectPicture& p : ProjectIconPictures())
        EXPECT_TRUE(names.count(ProjectPictureFileName(p))) << ProjectPictureFileName(p);
    for (const char* name : {"24_24.png", "36_36.png", "36x36.png", "83x83.png", "83.5x83.5.png",
                             "28x28.png", "108x108.png"})
        EXPECT_TRUE(names.count(name)) << name;
    // Only the underscore form 24_24.png is written at 24 pixels; the x form of that name must not
    // appear.
    EXPECT_FALSE(names.count("24x24.png"));
    // Push icon names use backslashes as folder separators, yet Load below finds the files by
    // forward-slash paths, so the folders are created from those names.
    EXPECT_TRUE(names.count("GetuiPushSDK\\Android_2_13_0_0\\res\\drawable-ldpi\\push_small.png"));

    // Every file is new, so all 60 jobs report a change.
    const TPictureRunResult result = RunPictureJobs(jobs);
    EXPECT_EQ(result.Total, 60);
    EXPECT_EQ(result.Done, 60);
    EXPECT_EQ(result.Changed, 60);
    for (const TProjectPicture& p : ProjectIconPictures()) {
        const QImage out = Load(ProjectPictureFileName(p));
        EXPECT_EQ(out.size(), QSize(p.Width, p.Height)) << ProjectPictureFileName(p);
        EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0) << "rounded corners";
    }
    EXPECT_EQ(Load("GetuiPushSDK/Android_4_3_2/res/drawable-xxhdpi/push.png").size(),
              QSize(192, 192));
    EXPECT_TRUE(FMessages.Boxes.empty());
}

TEST_F(PictureRunTest, LaunchRunsStretchAndroidAndCombineIOSOnTheTableSizes) {
    const std::string dir = ProjectDir();
    const std::string source = Source(64, 96);
    const std::set<std::string> stretched = Names(ProjectLaunchImageJobs(source, dir));
    // 0x000000FF is a red background, as the check at column 0 shows. 96 equals the source's
    // height, so each picture is scaled by the target height over 96.
    const std::vector<TPictureJob> combined =
        ProjectCombinedLaunchImageJobs(source, dir, 0x000000FF, 96);
    // Both builders produce the same file set; only the way each picture is drawn differs.
    EXPECT_EQ(Names(combined), stretched);
    EXPECT_EQ(stretched.size(), 33u);
    for (const TProjectPicture& p : ProjectLaunchImagePictures())
        EXPECT_TRUE(stretched.count(ProjectPictureFileName(p))) << ProjectPictureFileName(p);

    // One Android and one iOS picture of the combined run.
    for (const TPictureJob& job : combined) {
        // 426x320 is an Android size and is stretched. 2208x1242 is an iOS size, drawn as the
        // source centred on the background.
        if (job.Name == "426x320.png" || job.Name == "2208x1242.png") {
            EXPECT_TRUE(job.Write()) << job.Name;
        }
    }
    EXPECT_EQ(Load("426x320.png").pixelColor(0, 0), QColor(Qt::blue)); // stretched
    const QImage wide = Load("2208x1242.png");
    // At height 1242 the scale is 1242 / 96 = 12.9375, so the 64-pixel-wide source becomes 828
    // wide and starts at (2208 - 828) / 2 = 690. Column 0 is therefore background and column 1104
    // is inside the picture.
    EXPECT_EQ(wide.pixelColor(0, 600), QColor(Qt::red)); // the background beside the picture
    EXPECT_EQ(wide.pixelColor(1104, 600), QColor(Qt::blue));
}

// A file that already holds the picture is not replaced (same file, same bytes).
TEST_F(PictureRunTest, RerunLeavesUpToDatePicturesAlone) {
    const std::string dir = ProjectDir();
    const std::string source = Source(64, 96);
    std::vector<TPictureJob> jobs = ProjectCombinedLaunchImageJobs(source, dir, 0x00FFFFFF, 960);
    jobs.resize(6); // four stretched, two combined
    ASSERT_EQ(RunPictureJobs(jobs).Changed, 6);
    // Takes each file's identity before and after the second run; equal identities mean the file
    // was neither rewritten nor replaced.
    const auto identity = [&](const std::string& AName) {
        return test::FileIdentityOf(FDir.Path() / "project" / AName);
    };
    std::vector<test::TFileIdentity> before;
    for (const TPictureJob& job : jobs)
        before.push_back(identity(job.Name));
    const TPictureRunResult again = RunPictureJobs(jobs);
    EXPECT_EQ(again.Done, 6);
    EXPECT_EQ(again.Changed, 0);
    for (size_t i = 0; i < jobs.size(); ++i)
        EXPECT_TRUE(identity(jobs[i].Name) == before[i]) << jobs[i].Name;

    // Another source picture changes them again.
    QImage red(64, 96, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(source)));
    // The jobs read the source file again on each run, so the red picture differs from what is on
    // disk and all six files are rewritten.
    EXPECT_EQ(RunPictureJobs(jobs).Changed, 6);
}

// Jobs that count what ran, for the stop and error cases; one worker keeps the order fixed.
std::vector<TPictureJob> CountingJobs(int ACount, std::atomic<int>& ARan, int AFailAt = -1) {
    // Each job counts itself in ARan and throws EFileError when its index is AFailAt. Only even
    // indexes report a change, so ten jobs that all run give five changes.
    std::vector<TPictureJob> jobs;
    for (int i = 0; i < ACount; ++i)
        jobs.push_back({"job" + std::to_string(i), [i, AFailAt, &ARan] {
                            ++ARan;
                            if (i == AFailAt)
                                throw EFileError("Cannot write picture 'job" + std::to_string(i) +
                                                 "'");
                            return i % 2 == 0;
                        }});
    return jobs;
}

TEST_F(PictureRunTest, StopAndErrorStartNoFurtherPicture) {
    std::atomic<int> ran = 0;
    std::vector<std::string> started;
    std::vector<int> written;
    TPictureRunObserver observer;
    observer.Started = [&](const TPictureJob& AJob) { started.push_back(AJob.Name); };
    observer.Written = [&](int ADone, int ATotal) {
        EXPECT_EQ(ATotal, 10);
        written.push_back(ADone);
        // Returning false once ADone reaches 3 stops the run. With one worker, job3 is never
        // started.
        return ADone < 3;
    };
    const TPictureRunResult stopped = RunPictureJobs(CountingJobs(10, ran), observer, 1);
    EXPECT_EQ(stopped.Done, 3);
    EXPECT_EQ(stopped.Total, 10);
    EXPECT_EQ(stopped.Changed, 2); // job0 and job2
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(started, (std::vector<std::string>{"job0", "job1", "job2"}));
    EXPECT_EQ(written, (std::vector<int>{1, 2, 3}));

    ran = 0;
    try {
        // With one worker and job4 failing, job0 to job4 run and the error surfaces after job4, so
        // ran ends at 5.
        RunPictureJobs(CountingJobs(10, ran, 4), {}, 1);
        ADD_FAILURE() << "the error of job4 was not raised";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("job4"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ran, 5);

    // With several workers too, the error is raised once the started pictures are finished.
    ran = 0;
    EXPECT_THROW(RunPictureJobs(CountingJobs(40, ran, 0), {}, 4), EFileError);
    // An empty job list returns a total of zero.
    EXPECT_EQ(RunPictureJobs({}).Total, 0);
}

} // namespace
} // namespace velto
