#include "asset_source.h"

#include "pos_error.h"

#include <QImageReader>
#include <QResource>
#include <QtEndian>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {
// Points `resource` at a file among the assets; throws StateError when there is none (a folder has no data).
void openAsset(QResource &resource, const QString &path)
{
    resource.setFileName(ResourceAssetSource::resourcePath(path));
    if (!resource.isValid() || !resource.data())
        throw StateError(QStringLiteral("Não foi possível ler o recurso %1.").arg(path));
}
// The PNG decoder reads from the bytes in memory. Its faults jump back to the setjmp of the step that called it; the
// steps below hold nothing between that setjmp and the decoder's calls that a jump could leave behind.
struct PngBytes
{
    const uchar *data;
    size_t size;
    size_t at;
};

void readPngBytes(png_structp png, png_bytep out, size_t length)
{
    auto *bytes = static_cast<PngBytes *>(png_get_io_ptr(png));
    if (length > bytes->size - bytes->at)
        png_error(png, "truncated");
    std::memcpy(out, bytes->data + bytes->at, length);
    bytes->at += length;
}

void ignorePngWarning(png_structp, png_const_charp) {}

struct PngShape
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    bool transparency = false;
};

bool readPngHeader(png_structp png, png_infop info, PngShape *shape)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &shape->width, &shape->height, &shape->depth, &shape->colour, &shape->interlace, nullptr,
                 nullptr);
    shape->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

// Each row of RGB bytes into a row of RGB32 pixels (0xffRRGGBB), then the end of the file.
bool readPngRows(png_structp png, png_bytep row, uchar *bits, qsizetype bytesPerLine, png_uint_32 width,
                 png_uint_32 height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        auto *pixel = reinterpret_cast<quint32 *>(bits + qsizetype(y) * bytesPerLine);
        const png_byte *rgb = row;
        // Four bytes from each pixel's red on (the row has a byte to spare past its last pixel): red, green, blue
        // and the next pixel's red, which the turn to big-endian order and the shift put as 0x00RRGGBB.
        for (png_uint_32 x = 0; x < width; ++x, rgb += 3)
            pixel[x] = 0xff000000u | qFromBigEndian<quint32>(rgb) >> 8;
    }
    png_read_end(png, nullptr);
    return true;
}

// A picture larger than any screen's is not one of the program's.
constexpr png_uint_32 largestSide = 16384;
} // namespace

QCoro::Task<QByteArray> AssetSource::loadPacked(QString path)
{
    auto read = load(std::move(path));
    const QByteArray bytes = co_await read;
    co_return qCompress(bytes, 1);
}

QString ResourceAssetSource::resourcePath(const QString &path)
{
    return QStringLiteral(":/") + path;
}

QImage ResourceAssetSource::readPng(const QString &path)
{
    QImageReader reader(resourcePath(path), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Read from the resource itself rather than through QFile, which unpacks a compressed file into a buffer of its own
// and copies it again into what it gives.
QCoro::Task<QByteArray> ResourceAssetSource::load(QString path)
{
    QResource resource;
    openAsset(resource, path);
    co_return resource.uncompressedData();
}

QCoro::Task<QByteArray> ResourceAssetSource::loadPacked(QString path)
{
    QResource resource;
    openAsset(resource, path);
    if (resource.compressionAlgorithm() == QResource::ZlibCompression)
        co_return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    co_return qCompress(resource.uncompressedData(), 1);
}

QImage ResourceAssetSource::readOpaquePng(const QString &path)
{
    const QResource resource(resourcePath(path));
    if (!resource.isValid())
        return {};
    const QByteArray bytes = resource.uncompressedData(); // the data in place where it is not compressed
    QImage image = decodeOpaquePng(bytes);
    return image.isNull() ? readPng(path) : image;
}

QImage ResourceAssetSource::decodeOpaquePng(QByteArrayView png)
{
    if (png.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(png.data()), 0, 8) != 0)
        return {};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    QImage image;
    if (info) {
        PngBytes bytes{reinterpret_cast<const uchar *>(png.data()), size_t(png.size()), 0};
        png_set_read_fn(reader, &bytes, readPngBytes);
        // Every chunk's CRC is checked, the rows' chunks too; the Adler-32 of the inflated rows is not: it sums each of
        // their bytes once more (a quarter of the decoding), to find a change that their chunks' CRCs find already.
        png_set_option(reader, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        PngShape shape;
        if (readPngHeader(reader, info, &shape) && shape.depth == 8 && shape.colour == PNG_COLOR_TYPE_RGB
            && shape.interlace == PNG_INTERLACE_NONE && !shape.transparency && shape.width <= largestSide
            && shape.height <= largestSide) {
            image = QImage(int(shape.width), int(shape.height), QImage::Format_RGB32);
            std::vector<png_byte> row(size_t(shape.width) * 3 + 1);
            if (image.isNull()
                || !readPngRows(reader, row.data(), image.bits(), image.bytesPerLine(), shape.width, shape.height))
                image = QImage();
        }
    }
    png_destroy_read_struct(&reader, info ? &info : nullptr, nullptr);
    return image;
}
