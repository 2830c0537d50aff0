#pragma once

// The picture routines: every picture a mobile project's icon and launch-image properties name is
// made from one source picture by these four. They need QtGui only (no widgets, no display).
//
// Output path rule, common to all four: when ASaveDir ends in a file name (its part after the
// last delimiter is not empty) it is the full path of the output file, and every missing folder
// of it is created. Otherwise the picture goes to ASaveDir + its name, and the folder must exist.
// The name is AFileName when given, else "<width><DevideChar><height>.png".
// The file is replaced atomically, and not at all when it already holds the same picture bytes;
// each routine returns true when it changed the file.

#include <cstdint>
#include <string>

namespace velto {

// A 0x00BBGGRR colour: red in the lowest byte.
using TPictureColor = std::uint32_t;

// Stretches the picture to AWidth x AHeight (the aspect ratio is not kept). A corner size above
// 0.001 rounds all four corners: from 1 up it is the radius in pixels, below 1 a fraction of the
// width. The file is encoded by its extension. Raises EVeltoError naming the file when the source
// cannot be loaded or the output cannot be written.
bool SizePicture(const std::string& APictureFilePath, int AWidth, int AHeight,
                 const std::string& ASaveDir, const std::string& DevideChar,
                 const std::string& AFileName, double ACornerSizePercent);

// SizePicture at the source's own size under the name AFileName: with a corner size above 0.001
// the corners are rounded, otherwise an unchanged copy is written.
bool CornerPicture(const std::string& APictureFilePath, const std::string& ASaveDir,
                   const std::string& AFileName, double ACornerSizePercent);

// Stretches the source region left 160, top 150, right AWidth - 160, bottom AHeight - 200 over
// a new (AWidth - 160) x (AHeight - 200) picture, written under the name AFileName.
bool CutPicture(const std::string& APictureFilePath, int AWidth, int AHeight,
                const std::string& ASaveDir, const std::string& AFileName);

// An opaque AWidth x AHeight PNG filled with ABackColor, the middle picture centred on it and
// scaled in proportion by AHeight / AMiddlePictureStretchScaleBaseHeight. A middle picture
// larger than the target is cut equally on both sides. A write failure is reported through the
// engine's message box, not raised (false); a base height below 1 raises EVeltoError.
bool CombineSizePictureByBackColor(const std::string& AMiddlePictureFilePath,
                                   TPictureColor ABackColor,
                                   int AMiddlePictureStretchScaleBaseHeight, int AWidth,
                                   int AHeight, const std::string& ASaveDir,
                                   const std::string& DevideChar);

} // namespace velto
