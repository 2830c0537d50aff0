#pragma once

// The picture files of a mobile project: every app icon and launch image the IDE packages is a
// property of the project file whose value is a file name made of the picture's size. One table
// serves both the property editor and the picture generation, so the two can never disagree
// about a size.

#include <span>
#include <string>

namespace velto {

enum class TPicturePlatform { Android, IOS };

struct TProjectPicture {
    TPicturePlatform Platform;
    // The property that names the file; nullptr for a picture that no property names but the
    // app stores ask for, so it is generated all the same.
    const char* Property;
    int Width;
    int Height;
    // '_' for the Android notification icons ("24_24.png"), else 'x'.
    char Separator = 'x';
    // A file name that is not the size, or nullptr.
    const char* FixedName = nullptr;
};

// App icons, then launch images. Within a platform the properties are in the order they are
// written into a PropertyGroup.
std::span<const TProjectPicture> ProjectIconPictures();
std::span<const TProjectPicture> ProjectLaunchImagePictures();

// The picture's file name beside the project: "36x36.png", "24_24.png" or its fixed name.
std::string ProjectPictureFileName(const TProjectPicture& APicture);

} // namespace velto
