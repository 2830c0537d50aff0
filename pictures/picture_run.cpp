/*
 * Builds lists of picture jobs, each a file name and a function that writes that file, for the
 * project's icons and launch images, and runs such a list on a thread pool. The builders walk the
 * project's picture tables and skip repeated file names. They capture by value what each write
 * needs, so a job can run on any worker. RunPictureJobs hands jobs out from the calling thread, at
 * most one per worker. Results come back as queued calls on that thread's event loop, which count
 * them, report to the observer and stop early on an error or when Written returns false. The first
 * error is rethrown once every started job has ended.
 */
#include "pictures/picture_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <exception>
#include <set>

#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "deployment/project_pictures.h"

namespace velto {

namespace {

// The notification icons of the Getui push SDK, inside its resource folders in the project.
const char* const PushSDKDirs[] = {
    "GetuiPushSDK\\Android_2_10_2\\res\\",
    "GetuiPushSDK\\Android_4_3_2\\res\\",
    "GetuiPushSDK\\Android_2_13_0_0\\res\\",
};

// A square icon: Size is used for both width and height.
struct TPushIcon {
    const char* File;
    int Size;
};

// Every entry is written into every folder of PushSDKDirs, so 3 × 10 = 30 push icon jobs.
const TPushIcon PushIcons[] = {
    {"drawable-hdpi\\push.png", 96},    {"drawable-hdpi\\push_small.png", 36},
    {"drawable-ldpi\\push.png", 48},    {"drawable-ldpi\\push_small.png", 18},
    {"drawable-mdpi\\push.png", 64},    {"drawable-mdpi\\push_small.png", 24},
    {"drawable-xhdpi\\push.png", 128},  {"drawable-xhdpi\\push_small.png", 48},
    {"drawable-xxhdpi\\push.png", 192}, {"drawable-xxhdpi\\push_small.png", 72},
};

// Calls AAdd once per picture file of the table: several properties may name the same file.
template <typename TAdd>
void ForEachPictureFile(std::span<const TProjectPicture> APictures, TAdd AAdd) {
    std::set<std::string> seen;
    for (const TProjectPicture& p : APictures) {
        std::string name = ProjectPictureFileName(p);
        // insert's second is false for a name already seen, so the first picture naming a file
        // decides how it is written.
        if (seen.insert(name).second)
            AAdd(p, std::move(name));
    }
}

std::vector<TPictureJob> LaunchJobs(const std::string& ALaunchFile, const std::string& ASaveDir,
                                    const std::function<bool(const TProjectPicture&)>& AIOSWrite) {
    std::vector<TPictureJob> jobs;
    ForEachPictureFile(
        ProjectLaunchImagePictures(), [&](const TProjectPicture& p, std::string name) {
            const int width = p.Width, height = p.Height;
            // Only with an iOS writer are iOS pictures combined; ProjectLaunchImageJobs passes
            // nullptr, so its iOS pictures are stretched like Android ones.
            if (p.Platform == TPicturePlatform::IOS && AIOSWrite)
                jobs.push_back({std::move(name), [AIOSWrite, p] { return AIOSWrite(p); }});
            else
                // Android splash pictures are always stretched.
                jobs.push_back({std::move(name), [=] {
                                    return SizePicture(ALaunchFile, width, height, ASaveDir, "x",
                                                       "", 0);
                                }});
        });
    return jobs;
}

} // namespace

std::vector<TPictureJob> ProjectIconJobs(const std::string& AIconFile, const std::string& ASaveDir,
                                         double ACornerSize) {
    std::vector<TPictureJob> jobs;
    ForEachPictureFile(ProjectIconPictures(), [&](const TProjectPicture& p, std::string name) {
        const std::string separator(1, p.Separator);
        // A null FixedName becomes an empty string, as the captured string must own its text.
        const std::string fixedName = p.FixedName ? p.FixedName : "";
        const int size = p.Width;
        jobs.push_back({std::move(name), [=] {
                            return SizePicture(AIconFile, size, size, ASaveDir, separator,
                                               fixedName, ACornerSize);
                        }});
    });
    for (const char* dir : PushSDKDirs)
        for (const TPushIcon& icon : PushIcons) {
            const std::string path = ASaveDir + dir + icon.File;
            // Folders are created while the list is built, not when a job runs, so they exist even
            // if the run stops before these jobs.
            ForceDirectories(ExtractFilePath(path));
            const int size = icon.Size;
            jobs.push_back(
                {std::string(dir) + icon.File,
                 [=] { return SizePicture(AIconFile, size, size, path, "x", "", ACornerSize); }});
        }
    return jobs;
}

std::vector<TPictureJob> ProjectLaunchImageJobs(const std::string& ALaunchFile,
                                                const std::string& ASaveDir) {
    return LaunchJobs(ALaunchFile, ASaveDir, nullptr);
}

std::vector<TPictureJob> ProjectCombinedLaunchImageJobs(const std::string& ALaunchFile,
                                                        const std::string& ASaveDir,
                                                        TPictureColor ABackColor,
                                                        int AScaleBaseHeight) {
    return LaunchJobs(ALaunchFile, ASaveDir, [=](const TProjectPicture& APicture) {
        return CombineSizePictureByBackColor(ALaunchFile, ABackColor, AScaleBaseHeight,
                                             APicture.Width, APicture.Height, ASaveDir, "x");
    });
}

TPictureRunResult RunPictureJobs(const std::vector<TPictureJob>& AJobs,
                                 const TPictureRunObserver& AObserver, int AWorkers) {
    // Results come back through the event loop, which needs a QCoreApplication.
    if (!QCoreApplication::instance())
        throw EVeltoError("A picture run needs a QCoreApplication");
    TPictureRunResult result;
    result.Total = static_cast<int>(AJobs.size());

    // This thread hands out the pictures, at most one per worker at a time, so that a stop takes
    // effect before the next picture is started.
    QThreadPool pool;
    // AWorkers of 0 or less uses the ideal thread count, and at least one thread even when Qt
    // reports none.
    pool.setMaxThreadCount(AWorkers > 0 ? AWorkers : std::max(QThread::idealThreadCount(), 1));
    QEventLoop loop;
    // Lives in this thread: the workers' results are queued to it.
    QObject receiver;
    size_t next = 0;
    int running = 0;
    bool stopped = false;
    std::exception_ptr error;
    std::function<void()> startMore;
    // The Written callback may run the event loop (a modal progress dialog does), where the next
    // results may arrive: they wait in a queue, so pictures are counted one after the other.
    struct TOutcome {
        std::exception_ptr Error;
        bool Changed = false;
    };
    std::deque<TOutcome> outcomes;
    bool counting = false;
    // Written may spin the event loop and so call finished again; the counting flag makes that
    // inner call only queue its outcome for the outer loop.
    const auto finished = [&](TOutcome AOutcome) {
        outcomes.push_back(std::move(AOutcome));
        if (counting)
            return;
        counting = true;
        while (!outcomes.empty()) {
            const TOutcome outcome = outcomes.front();
            outcomes.pop_front();
            // Failed jobs also free their worker slot, so running still falls to 0 and the loop
            // can quit.
            --running;
            if (outcome.Error) {
                if (!error)
                    error = outcome.Error;
                // A failed picture is not counted as done, and because error is now set startMore
                // starts no more jobs.
                continue;
            }
            ++result.Done;
            result.Changed += outcome.Changed ? 1 : 0;
            // A false from Written sets stopped; jobs already running still finish and are
            // counted.
            if (AObserver.Written && !AObserver.Written(result.Done, result.Total))
                stopped = true;
        }
        counting = false;
        startMore();
    };
    startMore = [&] {
        // The running limit keeps at most one job per worker, so a stop or error takes effect
        // before the next picture starts.
        while (running < pool.maxThreadCount() && next < AJobs.size() && !error && !stopped) {
            const TPictureJob& job = AJobs[next++];
            ++running;
            if (AObserver.Started)
                AObserver.Started(job);
            // The job is captured by reference into AJobs, and receiver and finished are locals;
            // this is sound only because waitForDone below keeps this frame alive until every
            // worker returns.
            pool.start([&job, &receiver, &finished] {
                TOutcome outcome;
                try {
                    outcome.Changed = job.Write();
                } catch (...) {
                    outcome.Error = std::current_exception();
                }
                // Queued to the receiver, which lives in this thread, so finished never runs on a
                // worker and the counters need no lock.
                QMetaObject::invokeMethod(
                    &receiver, [&finished, outcome] { finished(outcome); }, Qt::QueuedConnection);
            });
        }
        // Quitting only once running is 0 makes sure every started job's outcome has arrived
        // before the function returns.
        if (running == 0)
            loop.quit();
    };
    startMore();
    // An empty list, or one that fails to start any job, returns without entering the loop.
    if (running > 0)
        loop.exec();
    pool.waitForDone();
    if (error)
        std::rethrow_exception(error);
    return result;
}

} // namespace velto
