#pragma once

// Every icon or launch picture of a project in one run: the list of pictures to write (from the
// project's picture table, see deployment/project_pictures.h) and a worker pool that writes them
// with progress and cancel. Shared by the window's picture tab and `veltosdk icons|launch`.

#include <functional>
#include <string>
#include <vector>

#include "pictures/picture_tools.h"

namespace velto {

struct TPictureJob {
    std::string Name;            // the file, relative to the save folder, shown while it is written
    std::function<bool()> Write; // runs on a worker thread; true when it changed the file
};

// Every icon the project's properties name, the sizes the app stores ask for, and the
// notification icons of the Getui push SDK inside its resource folders below ASaveDir (those
// folders are created here, so that no two workers race to make them). ASaveDir is the project's
// folder ending in a delimiter. ACornerSize as in SizePicture.
std::vector<TPictureJob> ProjectIconJobs(const std::string& AIconFile, const std::string& ASaveDir,
                                         double ACornerSize);

// Every launch picture, stretched to its size.
std::vector<TPictureJob> ProjectLaunchImageJobs(const std::string& ALaunchFile,
                                                const std::string& ASaveDir);

// Every launch picture: the Android ones stretched, the iOS ones with the picture centred on
// ABackColor in proportion to the target height (see CombineSizePictureByBackColor).
std::vector<TPictureJob> ProjectCombinedLaunchImageJobs(const std::string& ALaunchFile,
                                                        const std::string& ASaveDir,
                                                        TPictureColor ABackColor,
                                                        int AScaleBaseHeight);

struct TPictureRunObserver {
    // A picture was handed to a worker.
    std::function<void(const TPictureJob& AJob)> Started;
    // One more picture is written (ADone of ATotal); false stops the run before the next picture
    // is started. It may run the caller's event loop (a modal progress dialog does).
    std::function<bool(int ADone, int ATotal)> Written;
};

struct TPictureRunResult {
    int Total = 0;
    int Done = 0;    // pictures written, or found already up to date
    int Changed = 0; // of those, the files whose bytes changed
};

// Writes the pictures on a pool of AWorkers threads (0: one per core). The callbacks run on the
// calling thread, in which the run waits in an event loop; it needs a QCoreApplication (the
// window's QApplication will do). Every picture on disk is whole: a cancelled or failed run
// finishes the pictures already started and starts no other one. The first error is raised once
// the workers are done.
TPictureRunResult RunPictureJobs(const std::vector<TPictureJob>& AJobs,
                                 const TPictureRunObserver& AObserver = {}, int AWorkers = 0);

} // namespace velto
