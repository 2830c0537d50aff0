// The picture routines, checked on the PNG files they write: sizes, names, where they land,
// transparent rounded corners and the proportions of combined launch pictures.

#include <QColor>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "common/error.h"
#include "common/lang.h"
#include "pictures/picture_tools.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;

// Each test writes into its own temporary folder.
class PictureToolsTest : public ::testing::Test {
protected:
    // A one-colour source picture, saved as PNG in the temporary folder.
    std::string Source(int AWidth, int AHeight, const QColor& AColor,
                       const std::string& AName = "source.png") const {
        QImage image(AWidth, AHeight, QImage::Format_ARGB32);
        image.fill(AColor);
        const std::string path = FDir.File(AName);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // A path ending in a slash is taken as a folder, and SizePicture names the file from the size.
    std::string Dir() const { return FDir.Path().string() + "/"; }
    QImage Load(const std::string& ARelative) const {
        return QImage(QString::fromStdString(FDir.File(ARelative)));
    }

    test::TempDir FDir;
    test::TMessageRecorder FMessages; // English, and message boxes recorded
};

TEST_F(PictureToolsTest, SizePictureNamesAndStretchesToEverySize) {
    const std::string source = Source(50, 20, Qt::red);
    struct TCase {
        int Width, Height;
        const char* Separator;
        const char* FixedName;
        const char* Expected;
    };
    // The separator joins width and height in the file name. A non-empty FixedName replaces the
    // built name, as for the 83.5-point icon written at 83 pixels.
    const TCase cases[] = {
        {36, 36, "x", "", "36x36.png"},
        {24, 24, "_", "", "24_24.png"},
        {83, 83, "x", "83.5x83.5.png", "83.5x83.5.png"},
        {426, 320, "x", "", "426x320.png"},
        {1242, 2208, "x", "", "1242x2208.png"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        // A corner of 0 means no rounding, so even the outermost pixels keep the source's colour.
        SizePicture(source, c.Width, c.Height, Dir(), c.Separator, c.FixedName, 0);
        const QImage out = Load(c.Expected);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.size(), QSize(c.Width, c.Height));
        EXPECT_TRUE(out.hasAlphaChannel());
        // Stretched, not letter-boxed: the corners carry the source's colour.
        EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(out.pixelColor(c.Width - 1, c.Height - 1), QColor(Qt::red));
    }
}

TEST_F(PictureToolsTest, CornerSizeRoundsCornersByFractionOrPixels) {
    const std::string source = Source(64, 64, Qt::blue);
    struct TCase {
        int Size;
        double Corner;
        int X, Y; // a pixel near the top-left corner
        bool Transparent;
    };
    // A fraction is a share of the size: 0.15 of 100 is a radius of 15 and of 200 a radius of 30,
    // while 20 is a radius of 20 pixels. For example, 0.0005 of 100 is 0.05 pixel and cuts
    // nothing. Pixel 3,3 lies about 16.3 from the arc's centre at 15,15, so it falls outside the
    // arc; pixel 6,6 lies about 12.7 away and falls inside.
    const TCase cases[] = {
        {100, 0, 0, 0, false},                            // no rounding: a plain copy
        {100, 0.0005, 0, 0, false},                       // too small to count
        {100, 0.15, 3, 3, true},                          // radius 15: outside the arc
        {100, 0.15, 6, 6, false},                         //            inside it
        {200, 0.15, 7, 7, true},                          // radius 30 on 200 pixels
        {200, 20, 7, 7, false},                           // radius 20 whatever the size
        {200, 20, 3, 3, true},      {40, 20, 2, 8, true}, // radius 20 on 40 pixels: a circle
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Size << " corner " << c.Corner << " at " << c.X << "," << c.Y);
        SizePicture(source, c.Size, c.Size, Dir(), "x", "", c.Corner);
        const QImage out = Load(std::to_string(c.Size) + "x" + std::to_string(c.Size) + ".png");
        ASSERT_EQ(out.size(), QSize(c.Size, c.Size));
        // All four corners alike.
        for (const QPoint p :
             {QPoint(c.X, c.Y), QPoint(c.Size - 1 - c.X, c.Y), QPoint(c.X, c.Size - 1 - c.Y),
              QPoint(c.Size - 1 - c.X, c.Size - 1 - c.Y)})
            EXPECT_EQ(out.pixelColor(p).alpha(), c.Transparent ? 0 : 255) << p.x() << "," << p.y();
        // The middle is the source, fully opaque.
        EXPECT_EQ(out.pixelColor(c.Size / 2, c.Size / 2), QColor(Qt::blue));
        // Row 1 at the middle of the top edge stays opaque, even for the 40-pixel circle, so the
        // rounding never cuts a whole edge.
        EXPECT_EQ(out.pixelColor(c.Size / 2, 1).alpha(), 255);
    }
}

TEST_F(PictureToolsTest, CornerPictureKeepsTheSourceSize) {
    const std::string source = Source(120, 80, Qt::green);
    // The second call, with a corner of 0, writes a plain copy of the source.
    CornerPicture(source, Dir(), "round.png", 0.25);
    CornerPicture(source, Dir(), "copy.png", 0);
    const QImage round = Load("round.png");
    const QImage copy = Load("copy.png");
    ASSERT_EQ(round.size(), QSize(120, 80));
    ASSERT_EQ(copy.size(), QSize(120, 80));
    EXPECT_EQ(round.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(round.pixelColor(60, 40), QColor(Qt::green));
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(PictureToolsTest, CutPictureStretchesTheFixedRegion) {
    // Green exactly inside the region that is cut, red around it.
    QImage image(1080, 1400, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 150; y < 1200; ++y)
        for (int x = 160; x < 920; ++x)
            image.setPixelColor(x, y, Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(FDir.File("launch.png"))));

    // Green fills columns 160 to 919 and rows 150 to 1199, the region that is cut. That 760x1050
    // region is stretched to 920x1200, so even pixels three in from the output's corners are
    // green.
    CutPicture(FDir.File("launch.png"), 1080, 1400, Dir(), "temp.png");
    const QImage out = Load("temp.png");
    ASSERT_EQ(out.size(), QSize(920, 1200));
    for (const QPoint p :
         {QPoint(3, 3), QPoint(916, 3), QPoint(3, 1196), QPoint(916, 1196), QPoint(460, 600)})
        EXPECT_EQ(out.pixelColor(p), QColor(Qt::green)) << p.x() << "," << p.y();
}

TEST_F(PictureToolsTest, SavePathEndingInAFileNameCreatesItsFolders) {
    const std::string source = Source(10, 10, Qt::red);
    // Backslashes act as separators here. Because the path ends in a file name, that name is used
    // as is, its folders are created, and no size-named file is written.
    SizePicture(source, 48, 48, Dir() + "GetuiPushSDK\\Android_4_3_2\\res\\drawable-ldpi\\push.png",
                "x", "", 0);
    const QImage out = Load("GetuiPushSDK/Android_4_3_2/res/drawable-ldpi/push.png");
    EXPECT_EQ(out.size(), QSize(48, 48));
    EXPECT_FALSE(
        fs::exists(FDir.Path() / "GetuiPushSDK/Android_4_3_2/res/drawable-ldpi/48x48.png"));
}

TEST_F(PictureToolsTest, LoadAndWriteFailuresNameTheFile) {
    const std::string source = Source(10, 10, Qt::red);
    const std::string missingDir = Dir() + "missing/";
    const std::string notPicture = FDir.File("notes.txt");
    test::WriteBytes(notPicture, "not a picture");

    // Passes only when the action throws an EVeltoError whose message contains AFile.
    const auto expectError = [](const std::function<void()>& AAction, const std::string& AFile) {
        try {
            AAction();
            ADD_FAILURE() << "no error for " << AFile;
        } catch (const EVeltoError& e) {
            EXPECT_NE(std::string(e.what()).find(AFile), std::string::npos) << e.what();
        }
    };
    expectError([&] { SizePicture(notPicture, 10, 10, Dir(), "x", "", 0); }, notPicture);
    expectError([&] { SizePicture(Dir() + "none.png", 10, 10, Dir(), "x", "", 0); },
                Dir() + "none.png");
    // Without a file name the folder is not created.
    expectError([&] { SizePicture(source, 10, 10, missingDir, "x", "", 0); },
                missingDir + "10x10.png");
    expectError([&] { CutPicture(source, 1080, 1400, missingDir, "temp.png"); },
                missingDir + "temp.png");
    expectError([&] { CornerPicture(Dir() + "none.png", Dir(), "c.png", 0.1); },
                Dir() + "none.png");
    // None of the failing calls created the missing folder.
    EXPECT_FALSE(fs::exists(FDir.Path() / "missing"));
}

TEST_F(PictureToolsTest, CombinedPictureCentresTheMiddleInProportion) {
    const std::string source = Source(640, 960, Qt::blue);
    struct TCase {
        int Width, Height;
        int Left; // first column of the middle picture; 0 when it covers the width
        int DrawWidth;
    };
    // The scale is the target height over 960, and the middle is 640 times that scale, centred.
    // For 2208x1242: 1242 / 960 = 1.29375, 640 x 1.29375 = 828, and (2208 - 828) / 2 = 690. For
    // 2048x2732 the width is 1821.33, and 2048 minus that, rounded up and halved, gives 113.5,
    // written as 113.
    const TCase cases[] = {
        {640, 960, 0, 640},      // drawn at its own size
        {2208, 1242, 690, 828},  // scale 1242 / 960
        {2048, 2732, 113, 1821}, // scale 2732 / 960
        {1024, 748, 263, 498},   // ceil(1024 - 498.67) halved
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height);
        CombineSizePictureByBackColor(source, 0x000000FF, 960, c.Width, c.Height, Dir(), "x");
        const QImage out = Load(std::to_string(c.Width) + "x" + std::to_string(c.Height) + ".png");
        ASSERT_EQ(out.size(), QSize(c.Width, c.Height));
        const int y = c.Height / 2;
        EXPECT_EQ(out.pixelColor(c.Left + 2, y), QColor(Qt::blue));
        EXPECT_EQ(out.pixelColor(c.Left + c.DrawWidth - 3, y), QColor(Qt::blue));
        EXPECT_EQ(out.pixelColor(c.Left + 2, 0), QColor(Qt::blue)); // full height
        // A Left of 0 means the middle covers the whole width, so no background column is left to
        // check.
        if (c.Left > 2) {
            // The position is rounded exactly: the first column is the middle picture's.
            EXPECT_EQ(out.pixelColor(c.Left - 1, y), QColor(Qt::red));
            EXPECT_EQ(out.pixelColor(c.Left, y), QColor(Qt::blue));
            EXPECT_EQ(out.pixelColor(c.Left + c.DrawWidth + 2, y), QColor(Qt::red));
            EXPECT_EQ(out.pixelColor(0, y), QColor(Qt::red));
            EXPECT_EQ(out.pixelColor(c.Width - 1, y), QColor(Qt::red));
        }
    }
}

TEST_F(PictureToolsTest, CombinedBackgroundIsOpaqueInTheColourOrder) {
    // A half-transparent middle picture shows the background through it, never transparency.
    const std::string source = Source(10, 10, QColor(0, 0, 0, 0));
    struct TCase {
        TPictureColor Color;
        QColor Expected;
    };
    // Red sits in the low byte and blue in the high byte: 0x00123456 gives red 0x56, green 0x34
    // and blue 0x12.
    const TCase cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x00123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected.name().toStdString());
        CombineSizePictureByBackColor(source, c.Color, 960, 320, 480, Dir(), "x");
        const QImage out = Load("320x480.png");
        EXPECT_EQ(out.pixelColor(0, 0), c.Expected);
        EXPECT_EQ(out.pixelColor(160, 240), c.Expected);
    }
}

TEST_F(PictureToolsTest, CombinedWriteFailureIsReportedNotRaised) {
    const std::string source = Source(10, 10, Qt::blue);
    EXPECT_FALSE(
        CombineSizePictureByBackColor(source, 0xFFFFFF, 960, 320, 480, Dir() + "missing/", "x"));
    EXPECT_EQ(FMessages.Boxes, std::vector<std::string>{"Generate image fail"});
    EXPECT_FALSE(fs::exists(FDir.Path() / "missing"));
    // A reference height of 0, unlike a write failure, is raised as EVeltoError.
    EXPECT_THROW(CombineSizePictureByBackColor(source, 0xFFFFFF, 0, 320, 480, Dir(), "x"),
                 EVeltoError);
}

} // namespace
} // namespace velto
