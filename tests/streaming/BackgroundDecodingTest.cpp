// Background conversion of streamed bytes into rasters and tile textures, for every request
// type, from fixture files and containers written with hvgwrite.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>

#include "platform/Dispatch.h"
#include "streaming/GRIBMessage.h"
#include "streaming/PluviJP2Image.h"
#include "streaming/StreamedImage.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/streaming/JP2TestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/QtApp.h"
#include "tools/hvgwrite/HVGWriter.h"

using namespace streaming;
using Bytes = std::vector<uint8_t>;
using hvgwrite::HVGWrite;

namespace {

Bytes fixtureBytes(const std::string& name) { return jp2test::readFile(jp2test::fixture(name)); }

// The buffer writes straight into the byte array, so the array holds the complete file once save
// returns. PNG, the default, is lossless, so a decoded plane can be compared with its source byte
// for byte. A JPEG result has to be compared with a decode of the same bytes.
Bytes encode(const QImage& image, const char* format = "PNG") {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(out.begin(), out.end());
}

// Each pixel is x * 7 + y * 13 + seed * 31, kept modulo 256: with seed 2, pixel (3, 1) is 21 + 13
// + 62 = 96. A new seed shifts the whole picture by 31 levels, so pictures of one size with seeds
// 0 to 3 differ at every pixel and a swapped plane shows up.
QImage greyImage(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.scanLine(y)[x] = uint8_t(x * 7 + y * 13 + seed * 31);
    return image;
}

// Types 1 and 2 have factories of their own; any other type is handed to the GRIB factory and kept
// as given. Level and indices are all zero, as the conversions here depend only on the type and
// the descriptor.
std::shared_ptr<ImageDownloadData> request(int type, Bytes data, QImage image = {}) {
    auto r = type == 1   ? ImageDownloadData::initWithLevel(0, 0, 0)
             : type == 2 ? ImageDownloadData::initMapEngineDataWithLevel(0, 0, 0)
                         : ImageDownloadData::initGRIBDataType(type, 0, 0);
    auto d = std::make_shared<NGImageDescriptor>();
    // Empty bytes and a null image are left out of the descriptor, so passing {} for both makes a
    // request whose download brought nothing.
    if (!data.empty()) d->setImageData(std::move(data));
    if (!image.isNull()) d->setImage(std::move(image));
    r->setImageDesc(d);
    return r;
}

// Runs the conversion the way the driver does: queued, then polled until complete.
void convertInBackground(WorldMapStreamingService& service,
                         const std::shared_ptr<ImageDownloadData>& r) {
    // The Qt application has to exist before the main loop is polled. The 10 bounds the wait, so a
    // conversion that never completes fails here instead of hanging. A failed ASSERT leaves only
    // this helper, not the calling test, which is why callers check the type again before they
    // touch the images.
    testsupport::ensureQtApp();
    service.loadTextureData(r);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return r->isAsyncConvertingComplete(); }, 10));
}

// Copying two bytes avoids reading a 16-bit value through a byte pointer that may not be aligned
// for it. The index counts samples, not bytes: sample 3 is bytes 6 and 7, taken in the machine's
// own byte order.
uint16_t sample16(const uint8_t* p, size_t i) {
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}

}  // namespace

TEST(BackgroundDecodingTest, PressureIsOne16BitField) {
    WorldMapStreamingService service;
    auto r = request(ImageDownloadDataTypePressure, fixtureBytes("jp2/grey16.jp2"));
    convertInBackground(service, r);
    ASSERT_EQ(r->type(), ImageDownloadDataTypePressure);
    ASSERT_EQ(r->numImages(), 1);
    const ImageDataMipmapped& image = r->images()[0];
    EXPECT_EQ(image.type, ImageDownloadDataTypePressure);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(image.numMipmaps, 1);
    const jp2test::Pnm reference = jp2test::readPnm(jp2test::fixture("jp2/grey16.pgm"));
    // The comparison below takes its length from the reference, so an empty or short reference
    // would let it pass without looking at the whole raster. The expected length is 256 * 128
    // samples of two bytes, 65536 in all. Comparing bytes also fixes the byte order of the raster
    // to that of the samples readPnm returns.
    ASSERT_EQ(reference.samples.size(), 256u * 128 * 2);
    EXPECT_EQ(std::memcmp(image.mipmaps[0], reference.samples.data(), reference.samples.size()), 0);
    r->shutdown();
}

TEST(BackgroundDecodingTest, PrecipitationPacksAmountAndType) {
    WorldMapStreamingService service;
    auto r = request(ImageDownloadDataTypePrecipitation, fixtureBytes("hvg/preca.hvg"));
    convertInBackground(service, r);
    ASSERT_EQ(r->type(), ImageDownloadDataTypePrecipitation);
    ASSERT_EQ(r->numImages(), 1);
    const ImageDataMipmapped& image = r->images()[0];
    EXPECT_EQ(image.type, ImageDownloadDataTypePrecipitation);
    // The loop below indexes the raster as 256 by 128, so another size has to end the test here.
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 128);
    // The container's type plane is (x / 32 + y / 32) mod 4; the amounts are grey16.jp2.
    const jp2test::Pnm amounts = jp2test::readPnm(jp2test::fixture("jp2/grey16.pgm"));
    int capped = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const size_t i = size_t(y) * 256 + size_t(x);
            const uint16_t amount = sample16(amounts.samples.data(), i);
            const uint16_t type = uint16_t((x / 32 + y / 32) % 4);
            // The low 14 bits hold the amount and the top two the type. Capping the amount at
            // 0x3F00 keeps it out of the type bits. An amount of 0x5000 at (40, 70) has type (1 +
            // 2) % 4 = 3 and is packed as 0x3F00 | 0xC000 = 0xFF00.
            const uint16_t want = uint16_t(std::min<uint16_t>(amount, 0x3F00) | type << 14);
            ASSERT_EQ(sample16(image.mipmaps[0], i), want) << x << "," << y;
            capped += amount > 0x3F00;
        }
    EXPECT_GT(capped, 0);  // the fixture reaches the cap
}

// The type image has 128 * 64 = 8192 pixels, but the amounts have 256 * 128 = 32768, so one index
// cannot serve both planes.
TEST(BackgroundDecodingTest, PrecipitationTypeImageOfAnotherSizeIsRefused) {
    // The packing would read past the type image: the container is refused instead.
    const Bytes container = HVGWrite(
        {{6, 0, {encode(greyImage(128, 64, 1))}}, {6, 1, {fixtureBytes("jp2/grey16.jp2")}}});
    WorldMapStreamingService service;
    auto r = request(ImageDownloadDataTypePrecipitation, container);
    // Called directly, convert finishes its work before it returns, so the outcome can be read
    // without running the main loop. A refusal also has to set the completion flag, or whoever
    // polls the request would wait for ever.
    service.convert(*r);
    EXPECT_EQ(r->type(), 0);
    EXPECT_EQ(r->numImages(), 0);
    EXPECT_TRUE(r->isAsyncConvertingComplete());
}

// Each container entry gives a content type, a level and its blobs, and becomes one image with one
// mipmap per blob. The images keep the order of the entries, not that of their content types: 2
// comes first and becomes WindV, then 1 becomes WindU. PNG and JPEG 2000 blobs may stand side by
// side in one container.
TEST(BackgroundDecodingTest, CloudSimulationEntriesWithMipmaps) {
    const QImage base = greyImage(64, 32, 0);
    const Bytes container = HVGWrite({
        {2, 500, {encode(base), encode(base.scaled(32, 16)), encode(base.scaled(16, 8))}},
        {1, 500, {fixtureBytes("jp2/grey8.jp2")}},
        {7, 850, {encode(greyImage(8, 4, 2))}},
        {8, 300, {encode(greyImage(4, 4, 3))}},
    });
    WorldMapStreamingService service;
    auto r = request(ImageDownloadDataTypeCloudSim, container);
    convertInBackground(service, r);
    ASSERT_EQ(r->type(), ImageDownloadDataTypeCloudSim);
    ASSERT_EQ(r->numImages(), 4);
    const ImageDataMipmapped* images = r->images();
    EXPECT_EQ(images[0].type, ImageDownloadDataTypeWindV);
    EXPECT_EQ(images[0].level, 500);
    ASSERT_EQ(images[0].numMipmaps, 3);
    EXPECT_EQ(images[0].width, 64);
    EXPECT_EQ(images[0].height, 32);
    // One comparison covers the whole picture because QImage pads rows to multiples of four bytes,
    // and a 64-pixel grey row needs no padding. A base of another width would have to be compared
    // row by row.
    EXPECT_EQ(std::memcmp(images[0].mipmaps[0], base.constBits(), 64 * 32), 0);
    for (int m = 0; m < 3; ++m) EXPECT_NE(images[0].mipmaps[m], nullptr);
    EXPECT_EQ(images[1].type, ImageDownloadDataTypeWindU);
    EXPECT_EQ(images[1].width, 64);  // grey8.jp2, decoded through the platform decoder
    EXPECT_EQ(images[1].height, 48);
    const jp2test::Pnm grey8 = jp2test::readPnm(jp2test::fixture("jp2/grey8.pgm"));
    EXPECT_EQ(std::memcmp(images[1].mipmaps[0], grey8.samples.data(), grey8.samples.size()), 0);
    EXPECT_EQ(images[2].type, ImageDownloadDataTypeCloudSimLevel);
    EXPECT_EQ(images[2].level, 850);
    EXPECT_EQ(images[3].type, ImageDownloadDataTypeCloudSimSingleLevel);
    EXPECT_EQ(images[3].level, 300);
}

// One bad entry refuses the whole container, even when others decode. In the first case the broken
// blob sits between two good ones, so buffers made before and after it, and those of the next
// entry, all have to be released. The expectations check the outcome only; a lost buffer would
// show under a leak checker.
TEST(BackgroundDecodingTest, CloudSimulationFailuresFreeEverything) {
    const Bytes good = encode(greyImage(8, 8, 0));
    // The pixels are left uninitialised, as only the colour format matters: this blob decodes well
    // and is refused for not being grey.
    const Bytes colour = encode(QImage(8, 8, QImage::Format_RGB32));
    struct Case {
        const char* name;
        Bytes container;
    } cases[] = {
        // A sub-image that does not decode: the other entries are still decoded and freed.
        {"broken sub-image", HVGWrite({{2, 500, {good, Bytes{1, 2, 3}, good}}, {1, 500, {good}}})},
        {"colour sub-image", HVGWrite({{3, 300, {good, colour}}})},
        {"unknown content type", HVGWrite({{9, 500, {good}}, {1, 500, {good}}})},
        {"blob outside the file",
         [&] {
             Bytes c = HVGWrite({{1, 500, {good}}});
             // Dropping the last byte leaves the header unchanged, so the blob it describes now
             // ends one byte past the data.
             c.resize(c.size() - 1);
             return c;
         }()},
        {"wrong magic",
         [&] {
             Bytes c = HVGWrite({{1, 500, {good}}});
             // Only the second byte changes; the entries and the blob behind it still describe a
             // good container, so the refusal can come only from the magic.
             c[1] = 'X';
             return c;
         }()},
        {"empty", Bytes{}},
    };
    WorldMapStreamingService service;
    for (const Case& c : cases) {
        auto r = request(ImageDownloadDataTypeCloudSim, c.container);
        service.convert(*r);
        EXPECT_EQ(r->type(), 0) << c.name;
        EXPECT_TRUE(r->isAsyncConvertingComplete()) << c.name;
        r->shutdown();  // the driver frees a failed request like any other
    }
}

TEST(BackgroundDecodingTest, WindDetailFromGRIB) {
    const Bytes grib = jp2test::readFile(std::string(NUBI_SOURCE_DIR) +
                                         "/tests/fixtures/grib/gfs_10v_south_north.grib1");
    GRIBMessage<uint8_t> reference{};
    // The reference is read directly from the same message. Its four numeric arguments have to
    // match those the conversion uses, since the two fields are compared byte for byte; a change
    // of scaling or offset there has to be repeated here.
    ASSERT_EQ(ReadGRIBMessage(grib.data(), grib.size(), &reference, 1.0, 127.5, 0.0, 255.0), 0);
    WorldMapStreamingService service;
    auto r = request(ImageDownloadDataTypeWindDetailV, grib);
    convertInBackground(service, r);
    ASSERT_EQ(r->type(), ImageDownloadDataTypeWindDetailV);
    const ImageDataMipmapped& image = r->images()[0];
    EXPECT_EQ(image.type, ImageDownloadDataTypeWindDetailV);
    EXPECT_EQ(image.width, reference.Ni);
    EXPECT_EQ(image.height, reference.Nj);
    EXPECT_EQ(std::memcmp(image.mipmaps[0], reference.data, size_t(reference.Ni * reference.Nj)),
              0);
    // La1 and La2 are the latitudes of the first and last grid points in the message. La1 is
    // therefore the southern edge only for a field scanned northwards, as this one is.
    EXPECT_EQ(r->latS(), reference.La1);
    EXPECT_EQ(r->latN(), reference.La2);
    EXPECT_EQ(r->longW(), reference.Lo1);
    EXPECT_EQ(r->longE(), reference.Lo2);
    EXPECT_LT(r->latS(), r->latN());  // the fixture scans from the south
    // ReadGRIBMessage allocates the field and leaves it to its caller, so the reference is
    // released here with free. The request's own raster is a separate buffer.
    std::free(reference.data);
}

// These go through the queue, so a failure that forgot to mark the request complete would show as
// a wait that runs out. The bodies include truncated files, well-formed files of the wrong depth
// or kind, a container with only one of the two precipitation entries, and no data at all.
TEST(BackgroundDecodingTest, CorruptBodiesEndAsTypeZero) {
    const Bytes jp2 = fixtureBytes("jp2/grey16.jp2");
    const Bytes grib = jp2test::readFile(std::string(NUBI_SOURCE_DIR) +
                                         "/tests/fixtures/grib/gfs_10u_13bit.grib1");
    const Bytes html = {'<', 'h', 't', 'm', 'l', '>'};
    struct Case {
        int type;
        Bytes data;
    } cases[] = {
        {ImageDownloadDataTypePressure, Bytes(jp2.begin(), jp2.begin() + jp2.size() / 3)},
        {ImageDownloadDataTypePressure, fixtureBytes("jp2/grey8.jp2")},  // 8 bits, not 16
        {ImageDownloadDataTypePressure, fixtureBytes("jp2/rgb4x2.jp2")},
        {ImageDownloadDataTypePressure, html},
        {ImageDownloadDataTypePressure, {}},
        {ImageDownloadDataTypePrecipitation, fixtureBytes("hvg/cloudsim.hvg")},
        {ImageDownloadDataTypePrecipitation, html},
        {ImageDownloadDataTypePrecipitation, HVGWrite({{6, 0, {encode(greyImage(4, 4, 0))}}})},
        {ImageDownloadDataTypeWindDetailU, Bytes(grib.begin(), grib.begin() + grib.size() / 2)},
        {ImageDownloadDataTypeWindDetailU, html},
        {ImageDownloadDataTypeWindDetailV, {}},
        {ImageDownloadDataTypeWorldMapTile, html},
        {ImageDownloadDataTypeTemperature, html},
    };
    WorldMapStreamingService service;
    for (const Case& c : cases) {
        auto r = request(c.type, c.data);
        convertInBackground(service, r);
        EXPECT_EQ(r->type(), 0) << "type " << c.type << ", " << c.data.size() << " bytes";
        EXPECT_EQ(r->numImages(), 0);
    }
}

TEST(BackgroundDecodingTest, GreyImagesForDataRequests) {
    WorldMapStreamingService service;
    // QImage rounds each 33-byte row up to 36 bytes, while the raster keeps 33. Row 1 therefore
    // starts at byte 36 in the source but at byte 33 in the result, and the rows have to be
    // compared one at a time.
    const QImage grey = greyImage(33, 7, 4);  // rows padded inside QImage, packed in the result
    auto r = request(ImageDownloadDataTypeSeaSurfaceTemperature, {}, grey);
    service.convert(*r);
    ASSERT_EQ(r->type(), ImageDownloadDataTypeSeaSurfaceTemperature);
    const ImageDataMipmapped& image = r->images()[0];
    EXPECT_EQ(image.type, 0);  // rasters made from images carry no type of their own
    EXPECT_EQ(image.texture, 0u);
    ASSERT_EQ(image.width, 33);
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(std::memcmp(image.mipmaps[0] + 33 * y, grey.constScanLine(y), 33), 0);

    // A colour image where grey is expected is refused rather than reinterpreted.
    auto colour = request(ImageDownloadDataTypeTemperature, {}, QImage(4, 4, QImage::Format_RGB32));
    service.convert(*colour);
    EXPECT_EQ(colour->type(), 0);
}

TEST(BackgroundDecodingTest, BaseTileFromImageOrContainer) {
    // The four planes become the R, G, B and A bytes of each pixel, in the order of the entries'
    // second number. At (1, 1) the sources are 20, 51, 82 and 113, so a swapped channel cannot go
    // unnoticed.
    const QImage planes[4] = {greyImage(16, 8, 0), greyImage(16, 8, 1), greyImage(16, 8, 2),
                              greyImage(16, 8, 3)};
    const Bytes blueJpeg = encode(planes[2], "JPEG");  // lossy: compared with its own decode
    const QImage blue = decodeStreamedImage(blueJpeg.data(), blueJpeg.size());
    // The blue plane is indexed below as one byte per pixel, which is right only for a grey
    // decode; in a 32-bit image the same index would land on some other pixel's channel.
    ASSERT_EQ(blue.format(), QImage::Format_Grayscale8);
    const Bytes container = HVGWrite({{1, 0, {encode(planes[0])}},
                                      {1, 1, {encode(planes[1])}},
                                      {1, 2, {blueJpeg}},
                                      {1, 3, {encode(planes[3])}}});
    WorldMapStreamingService service;
    auto fromContainer = request(ImageDownloadDataTypeWorldMapTile, container);
    service.convert(*fromContainer);
    ASSERT_EQ(fromContainer->type(), ImageDownloadDataTypeWorldMapTile);
    const ImageDataMipmapped& tile = fromContainer->images()[0];
    ASSERT_EQ(tile.width, 16);
    ASSERT_EQ(tile.height, 8);
    // A step of 17 in rows of 16 moves one pixel right and one down, so the loop samples the
    // diagonal from (0, 0) to (7, 7), eight pixels in all.
    for (int i = 0; i < 16 * 8; i += 17) {
        EXPECT_EQ(tile.mipmaps[0][4 * i + 0], planes[0].constBits()[i]);
        EXPECT_EQ(tile.mipmaps[0][4 * i + 1], planes[1].constBits()[i]);
        EXPECT_EQ(tile.mipmaps[0][4 * i + 2], blue.constBits()[i]);
        EXPECT_EQ(tile.mipmaps[0][4 * i + 3], planes[3].constBits()[i]);
    }

    // An image in the descriptor wins over container bytes.
    QImage picture(2, 2, QImage::Format_RGBA8888);
    picture.fill(QColor(10, 20, 30, 255));
    auto fromImage = request(ImageDownloadDataTypeWorldMapTile, container, picture);
    service.convert(*fromImage);
    // The picture is 2 pixels wide and the container's planes are 16, so the width alone tells
    // which source was used.
    ASSERT_EQ(fromImage->images()[0].width, 2);
    EXPECT_EQ(fromImage->images()[0].mipmaps[0][0], 10);
    EXPECT_EQ(fromImage->images()[0].mipmaps[0][2], 30);

    // Planes of different sizes would be read past their ends: refused.
    const Bytes uneven = HVGWrite({{1, 0, {encode(planes[0])}},
                                   {1, 1, {encode(greyImage(8, 8, 1))}},
                                   {1, 2, {encode(planes[2])}},
                                   {1, 3, {encode(planes[3])}}});
    auto bad = request(ImageDownloadDataTypeWorldMapTile, uneven);
    service.convert(*bad);
    EXPECT_EQ(bad->type(), 0);
}

// A JPEG plane with a few flipped bits decodes only with libjpeg's "Corrupt JPEG data"
// warnings, into a picture with smeared blocks that the platform's decoder hands back as if
// nothing had happened. It is damaged: refused like a plane that does not decode, and so is a
// base-map tile that holds it. So is a JPEG cut short. A sound JPEG decodes to the platform
// decoder's very pixels and layout, grey or colour.
TEST(BackgroundDecodingTest, AJPEGThatDecodesOnlyWithWarningsIsDamaged) {
    testsupport::ensureQtApp();
    const Bytes plane = fixtureBytes("tiles/plane.jpg");
    const Bytes flipped = fixtureBytes("tiles/plane_flipped.jpg");
    // Equal sizes confirm that the second file differs in its bits and is not a truncated copy,
    // which is tested separately below.
    ASSERT_EQ(plane.size(), flipped.size());
    const auto platformDecode = [](const Bytes& b) {
        return QImage::fromData(b.data(), int(b.size()));
    };
    ASSERT_FALSE(platformDecode(flipped).isNull());  // what the platform would have kept
    EXPECT_TRUE(decodeStreamedImage(flipped.data(), flipped.size()).isNull());
    // Two thirds of the file lacks the end of the compressed data and the end-of-image marker.
    const Bytes cut(plane.begin(), plane.begin() + Bytes::difference_type(plane.size() * 2 / 3));
    EXPECT_TRUE(decodeStreamedImage(cut.data(), cut.size()).isNull());

    QImage colour(24, 16, QImage::Format_RGB32);
    // The factors keep every channel within 0 to 255: red ends at 230, green at 225, and blue
    // falls from 200 to 85. No value wraps, so the gradient stays smooth.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) colour.setPixel(x, y, qRgb(x * 10, y * 15, 200 - x * 5));
    for (const Bytes& sound : {plane, encode(colour, "JPEG")}) {
        const QImage mine = decodeStreamedImage(sound.data(), sound.size());
        const QImage theirs = platformDecode(sound);
        ASSERT_FALSE(mine.isNull());
        EXPECT_EQ(mine.format(), theirs.format());
        EXPECT_EQ(mine, theirs);
    }

    // Only the blue plane varies, so the difference between the two tiles below comes from that
    // one plane.
    const auto tile = [&](const Bytes& blue) {
        return request(
            ImageDownloadDataTypeWorldMapTile,
            HVGWrite({{1, 0, {plane}}, {1, 1, {plane}}, {1, 2, {blue}}, {1, 3, {plane}}}));
    };
    WorldMapStreamingService service;
    auto sound = tile(plane), damaged = tile(flipped);
    service.convert(*sound);
    service.convert(*damaged);
    EXPECT_EQ(sound->type(), ImageDownloadDataTypeWorldMapTile);
    EXPECT_EQ(damaged->type(), 0);
    EXPECT_EQ(damaged->numImages(), 0);
    sound->shutdown();
}

TEST(BackgroundDecodingTest, TileTextureMadeOnTheSharedContextIsSeenByTheMainOne) {
    // The main context has to exist before the uploader is made, because the uploader receives no
    // context as an argument and still has to share textures with this one.
    testsupport::GlContext gl(16, 16);
    ASSERT_TRUE(gl.ok()) << gl.error();
    std::shared_ptr<TextureUploader> uploader = createSharedEGLTextureUploader();
    ASSERT_TRUE(uploader);
    WorldMapStreamingService service(uploader);

    QImage picture(4, 2, QImage::Format_RGBA8888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) picture.setPixelColor(x, y, QColor(x * 60, y * 200, 7, 255));
    auto r = request(ImageDownloadDataTypeMapEngineTile, {}, picture);
    convertInBackground(service, r);
    ASSERT_EQ(r->type(), ImageDownloadDataTypeMapEngineTile);
    // The name is copied out because it is still needed after the record has been shut down.
    const uint32_t texture = r->images()[0].texture;
    ASSERT_NE(texture, 0u);

    // GL calls act on the context current on this thread, so the main one is selected before
    // asking whether it knows the texture.
    gl.makeCurrent();
    EXPECT_TRUE(glIsTexture(texture));
    GLuint fbo = 0;
    // OpenGL ES 2 cannot read a texture back directly, so it is attached to a framebuffer and read
    // from there. Row 0 of the read is the first row uploaded, so the bytes match the raster
    // without a flip. The comparison has to come before shutdown, while the raster still exists.
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    uint8_t pixels[4 * 2 * 4] = {};
    glReadPixels(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(std::memcmp(pixels, r->images()[0].mipmaps[0], sizeof pixels), 0);
    // The context's own framebuffer is bound again before the temporary one is deleted; deleting a
    // bound framebuffer would fall back to number 0 instead.
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
    glDeleteFramebuffers(1, &fbo);

    // The record goes; the texture stays with its new owner.
    r->shutdown();
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);

    // Base-map tiles are uploaded too; data rasters never.
    auto data = request(ImageDownloadDataTypeTemperature, {}, greyImage(4, 4, 0));
    service.convert(*data);
    EXPECT_EQ(data->images()[0].texture, 0u);
}
