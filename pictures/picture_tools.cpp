// Pictures are drawn with QPainter on 32-bit premultiplied ARGB images that start fully
// transparent, scaled smoothly, and written as PNG.

#include "pictures/picture_tools.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <cmath>
#include <optional>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/text_file.h"

namespace velto {

namespace {

// The path goes through ToNativePath and back through FromNativePath before it is handed to Qt, so
// the QImage readers and writers get it in the form FromNativePath returns.
QString NativeText(const std::string& APath) {
    return QString::fromStdString(FromNativePath(ToNativePath(APath)));
}

// QImage chooses the reader itself. A file it cannot open or decode leaves a null image, which is
// raised as EVeltoError of kind EInvalidGraphic. Converting to premultiplied ARGB gives every
// source, whatever its depth or palette, the same format as the drawing targets.
QImage LoadPicture(const std::string& APath) {
    QImage image(NativeText(APath));
    if (image.isNull())
        throw EVeltoError("EInvalidGraphic", "Cannot load picture " + QuotedStr(APath));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// QImage leaves new pixel memory uninitialised, so the fill is what makes every pixel that nothing
// is drawn on transparent, such as the area outside rounded corners.
QImage TransparentPicture(int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// For 192, 144 and "x" the name is "192x144.png"; with an empty separator it would be
// "192144.png".
std::string PictureName(int AWidth, int AHeight, const std::string& ADevideChar) {
    return std::to_string(AWidth) + ADevideChar + std::to_string(AHeight) + ".png";
}

// The output path rule: a save path that ends in a file name is the file itself, with its
// folders created; otherwise the name is appended to the folder.
std::string OutputPath(const std::string& ASaveDir, const std::string& AName) {
    // For ASaveDir "out/icon.png" the file name is "icon.png", so the folder "out/" is created and
    // AName is ignored; for "out/" the file name is empty and the result is "out/" plus AName.
    if (!ExtractFileName(ASaveDir).empty()) {
        const std::string dir = ExtractFilePath(ASaveDir);
        if (!dir.empty())
            ForceDirectories(dir);
        return ASaveDir;
    }
    return ASaveDir + AName;
}

// Encodes in memory (in the format the file's extension names, or AFormat) and replaces the file
// atomically, so that a failed run never leaves a project's picture half-written; a file that
// already holds these bytes is left alone. Empty when the picture cannot be encoded, else whether
// the file changed; a file-system failure raises EFileError.
std::optional<bool> EncodeAndReplace(const QImage& APicture, const std::string& APath,
                                     const char* AFormat) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // With no format given, it comes from the extension without its dot, lower-cased: "Icon.PNG"
    // gives "png". An empty format is passed as null, so QImage::save decides.
    const QByteArray format =
        AFormat ? QByteArray(AFormat)
                : QString::fromStdString(ExtractFileExt(APath)).mid(1).toLower().toLatin1();
    if (!APicture.save(&buffer, format.isEmpty() ? nullptr : format.constData()))
        return std::nullopt;
    return WriteFileIfChanged(
        APath, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool WritePicture(const QImage& APicture, const std::string& APath) {
    const std::optional<bool> changed = EncodeAndReplace(APicture, APath, nullptr);
    // An encoding failure becomes EFileError here, so callers see one exception kind for both
    // encoding and file-system failures.
    if (!changed)
        throw EFileError("Cannot write picture " + QuotedStr(APath));
    return *changed;
}

} // namespace

bool SizePicture(const std::string& APictureFilePath, int AWidth, int AHeight,
                 const std::string& ASaveDir, const std::string& DevideChar,
                 const std::string& AFileName, double ACornerSizePercent) {
    // A given AFileName wins; only an empty one falls back to the size-based name.
    const std::string name =
        AFileName.empty() ? PictureName(AWidth, AHeight, DevideChar) : AFileName;
    QImage out = TransparentPicture(AWidth, AHeight);
    const QImage source = LoadPicture(APictureFilePath);
    // The source is stretched to exactly the target size, so a 512 x 256 source written at 192 x
    // 192 loses its 2:1 shape.
    const QImage scaled =
        source.scaled(AWidth, AHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        // The painter lives in this block so that it is destroyed, finishing its painting on out,
        // before out is encoded.
        QPainter painter(&out);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (BiggerDouble(ACornerSizePercent, 0)) {
            // Because scaled has the target width, a fraction is taken of AWidth: 0.2 at 192
            // pixels wide gives a radius of 38.4, while 20 gives 20 pixels.
            const auto radius = static_cast<float>(
                ACornerSizePercent >= 1 ? ACornerSizePercent : ACornerSizePercent * scaled.width());
            painter.setPen(Qt::NoPen);
            // The scaled picture is the brush texture, which starts at the origin and so lines up
            // with the rectangle. With no pen the edge gets no outline, and the area outside the
            // rounded rectangle keeps the transparent fill.
            painter.setBrush(QBrush(scaled));
            painter.drawRoundedRect(QRectF(0, 0, AWidth, AHeight), radius, radius);
        } else {
            painter.drawImage(0, 0, scaled);
        }
    }
    return WritePicture(out, OutputPath(ASaveDir, name));
}

bool CornerPicture(const std::string& APictureFilePath, const std::string& ASaveDir,
                   const std::string& AFileName, double ACornerSizePercent) {
    const QImage source = LoadPicture(APictureFilePath);
    // The source is loaded here only for its size and is loaded again by SizePicture. The empty
    // separator only matters when AFileName is empty, giving names such as "512512.png".
    return SizePicture(APictureFilePath, source.width(), source.height(), ASaveDir, "", AFileName,
                       ACornerSizePercent);
}

bool CutPicture(const std::string& APictureFilePath, int AWidth, int AHeight,
                const std::string& ASaveDir, const std::string& AFileName) {
    // For 1080 x 1920 the output is 920 x 1720, and the source region starts at (160, 150) with a
    // size of 760 x 1570, so the region is enlarged to fill the output.
    QImage out = TransparentPicture(AWidth - 160, AHeight - 200);
    const QImage source = LoadPicture(APictureFilePath);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(out.rect()), source,
                          QRectF(160, 150, AWidth - 320, AHeight - 350));
    }
    return WritePicture(out, OutputPath(ASaveDir, AFileName));
}

bool CombineSizePictureByBackColor(const std::string& AMiddlePictureFilePath,
                                   TPictureColor ABackColor,
                                   int AMiddlePictureStretchScaleBaseHeight, int AWidth,
                                   int AHeight, const std::string& ASaveDir,
                                   const std::string& DevideChar) {
    // Checked before the division below, which would otherwise divide by zero or flip the sign of
    // the scale.
    if (AMiddlePictureStretchScaleBaseHeight < 1)
        throw EVeltoError("The scale base height must be 1 or more");
    // For AHeight 1920 and a base height of 1280 the scale is 1.5, so a 400 x 300 middle picture
    // is drawn at 600 x 450.
    const double scale = static_cast<double>(AHeight) / AMiddlePictureStretchScaleBaseHeight;
    const QImage source = LoadPicture(AMiddlePictureFilePath);
    // Plain ARGB32 with alpha 255 everywhere after the fill, so the PNG is opaque.
    QImage out(AWidth, AHeight, QImage::Format_ARGB32);
    // The channels are taken from the low byte up: 0x00FF8000 gives red 0x00, green 0x80 and blue
    // 0xFF.
    out.fill(QColor(static_cast<int>(ABackColor & 0xFF), static_cast<int>((ABackColor >> 8) & 0xFF),
                    static_cast<int>((ABackColor >> 16) & 0xFF), 255));
    const double drawWidth = source.width() * scale;
    const double drawHeight = source.height() * scale;
    // Continuing the example on a 1080 x 1920 target, left is 480 / 2 = 240 and top is 1470 / 2 =
    // 735. A drawn width of 1200 gives a left of -60, so 60 pixels fall off each side.
    const int left = static_cast<int>(std::ceil(AWidth - drawWidth)) / 2;
    const int top = static_cast<int>(std::ceil(AHeight - drawHeight)) / 2;
    {
        QPainter painter(&out);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(left, top, drawWidth, drawHeight), source, QRectF(source.rect()));
    }
    // Without a PNG writer the routine returns false before writing anything and without the
    // message box.
    if (!QImageWriter::supportedImageFormats().contains(QByteArray("png")))
        return false;
    // The name always comes from the size and the separator, since this routine takes no file
    // name.
    const std::string path = OutputPath(ASaveDir, PictureName(AWidth, AHeight, DevideChar));
    std::optional<bool> changed;
    try {
        // EFileError is swallowed so that a file-system failure and an encoding failure both end
        // in the message box below; other exceptions still propagate.
        changed = EncodeAndReplace(out, path, "PNG");
    } catch (const EFileError&) {
    }
    if (!changed) {
        // GetLangString picks the Chinese or the English text.
        ShowMessageBox(GetLangString({"图片生成失败", "Generate image fail"}));
        return false;
    }
    return *changed;
}

} // namespace velto
