// Saved scenes in their three forms: the JSON text of push payloads (stable, so equality and
// hashing hold), the keyed archive with its two older mask formats, and the bounded reader
// that refuses hostile archives.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <cmath>
#include <limits>

#include "app/scenes/PluviScene.h"
#include "app/scenes/PluviSceneExtended.h"
#include "app/scenes/SceneArchive.h"
#include "tests/app/SceneArchiveFixture.h"

using namespace app;
using scenetest::ArchivedRecord;

namespace {

QImage filled(QColor colour, int side = 8) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

PluviScenePtr readScene(const QByteArray& data) {
    auto scene = sceneFromArchivedData(data);
    return scene ? *scene : nullptr;
}

}  // namespace

// --- JSON form -------------------------------------------------------------------------------

// Keys in a fixed order, single-precision values in their shortest form: the text is the same
// for every equal scene, and reads back to an equal scene.
TEST(PluviSceneJson, FixedOrderAndShortestFloats) {
    PluviScene scene(QString("Alps"), 5, ViewRect{5.9f, 48.1f, 12.3f, -6.4f});
    EXPECT_EQ(scene.toJson().toStdString(),
              "{\n"
              "  \"t\": \"Alps\",\n"
              "  \"d\": 5,\n"
              "  \"r\": {\n"
              "    \"X\": 5.9,\n"
              "    \"Y\": 48.1,\n"
              "    \"Width\": 12.3,\n"
              "    \"Height\": -6.4\n"
              "  }\n"
              "}");
    auto back = PluviScene::initWithJSON(scene.toJson());
    EXPECT_EQ(back->viewRect(), scene.viewRect());
    EXPECT_EQ(back->title(), scene.title());
    EXPECT_TRUE(back->isEqual(&scene));
    EXPECT_EQ(back->hash(), scene.hash());
}

// A scene without a title writes no "t"; one that differs only in its title is not equal.
TEST(PluviSceneJson, MissingTitleAndInequality) {
    PluviScene untitled(std::nullopt, 3, ViewRect{1, 2, 3, -4});
    EXPECT_EQ(untitled.toJson().indexOf("\"t\""), -1);
    PluviScene titled(QString(""), 3, ViewRect{1, 2, 3, -4});
    EXPECT_FALSE(untitled.isEqual(&titled));
    EXPECT_FALSE(untitled.isEqual(nullptr));
}

TEST(PluviSceneJson, EqualScenesWithDifferentImagesAreEqual) {
    PluviScene red(QString("Storm"), 0x1C30, ViewRect{-80, 40, 60, -30}, filled(Qt::red));
    PluviScene blue(QString("Storm"), 0x1C30, ViewRect{-80, 40, 60, -30}, filled(Qt::blue, 16));
    EXPECT_TRUE(red.isEqual(&blue));
    EXPECT_TRUE(blue.isEqual(&red));
    EXPECT_EQ(red.hash(), blue.hash());
}

// The mask is the integer value of "d" whatever it is given as.
TEST(PluviSceneJson, MaskIsTheIntegerValueOfD) {
    struct Case {
        const char* d;
        int mask;
    } cases[] = {{"\"12\"", 12}, {"12", 12},  {"12.7", 12}, {"\" -3x\"", -3}, {"\"abc\"", 0},
                 {"true", 1},    {"null", 0}, {"[1]", 0},   {"{}", 0},        {"1e30", INT32_MAX}};
    for (const Case& c : cases) {
        const QString text = QString("{\"t\":\"x\",\"d\":%1,\"r\":{}}").arg(c.d);
        EXPECT_EQ(PluviScene::initWithJSON(text)->dataType(), c.mask) << c.d;
    }
}

// A text that does not parse, or parses to something other than an object, gives the empty
// scene; so does a rectangle that is not a full rectangle of finite single-precision values.
TEST(PluviSceneJson, UnreadableTextsGiveTheEmptyScene) {
    for (const char* text : {"", "{", "12", "\"scene\"", "[{\"d\":4}]", "{\"d\":4,"}) {
        auto scene = PluviScene::initWithJSON(text);
        ASSERT_NE(scene, nullptr) << text;
        EXPECT_EQ(scene->dataType(), 0) << text;
        EXPECT_FALSE(scene->title()) << text;
        EXPECT_EQ(scene->viewRect(), ViewRect{}) << text;
    }
    for (const char* rect : {"{\"X\":1,\"Y\":2,\"Width\":3}",
                             "{\"X\":1,\"Y\":2,\"Width\":3,"
                             "\"Height\":1e39}",
                             "{\"X\":\"1\",\"Y\":2,\"Width\":3,\"Height\":4}", "[1,2,3,4]"}) {
        auto scene = PluviScene::initWithJSON(QString("{\"d\":4,\"r\":%1}").arg(rect));
        EXPECT_EQ(scene->dataType(), 4) << rect;
        EXPECT_EQ(scene->viewRect(), ViewRect{}) << rect;
    }
    // A title that is not a string is no title.
    EXPECT_FALSE(PluviScene::initWithJSON("{\"t\":7}")->title());
}

TEST(PluviSceneExtendedJson, ParseErrorGivesNothing) {
    EXPECT_EQ(PluviSceneExtended::initWithJSON("{\"t\":"), nullptr);
    EXPECT_EQ(PluviSceneExtended::initWithJSON(QString(70000, ' ') + "{}"), nullptr);
    EXPECT_NE(PluviSceneExtended::initWithJSON("{}"), nullptr);
}

// A date in the past is dropped; writing the scene then stores the current time, which the
// scene keeps. A future date is kept to the millisecond.
TEST(PluviSceneExtendedJson, PastDatesAreDroppedAndWritingDatesTheScene) {
    auto past = PluviSceneExtended::initWithJSON("{\"t\":\"x\",\"d\":1,\"dtg\":1000000000.5}");
    ASSERT_NE(past, nullptr);
    EXPECT_FALSE(past->dtg().isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QString text = past->toJson();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(past->dtg().isValid());
    EXPECT_GE(past->dtg(), before.addMSecs(-1));
    EXPECT_LE(past->dtg(), after);
    EXPECT_EQ(past->toJson(), text);  // the date stays, so the text stays

    const double future = double(QDateTime::currentSecsSinceEpoch()) + 86400.0 + 0.25;
    auto later = PluviSceneExtended::initWithJSON(
        QString("{\"dtg\":%1,\"p\":1,\"pp\":{\"X\":0.5,\"Y\":-2}}").arg(future, 0, 'f', 3));
    ASSERT_TRUE(later->dtg().isValid());
    EXPECT_EQ(later->dtg().toMSecsSinceEpoch(), qint64(future * 1000));
    EXPECT_TRUE(later->playing());
    EXPECT_EQ(later->pickerPosition(), (ScenePoint{0.5f, -2.0f}));

    auto again = PluviSceneExtended::initWithJSON(later->toJson());
    EXPECT_TRUE(again->isEqual(later.get()));
}

TEST(PluviSceneExtendedJson, AltitudeOnlyWithinOneTo9999) {
    struct Case {
        const char* alt;
        double altitude;
    } cases[] = {{"0", 0},    {"-5", 0},      {"10000", 0},       {"3000", 3000},
                 {"1", 1},    {"9999", 9999}, {"2500.5", 2500.5}, {"\"3000\"", 3000},
                 {"null", 0}, {"[3000]", 0}};
    for (const Case& c : cases) {
        auto scene = PluviSceneExtended::initWithJSON(QString("{\"alt\":%1}").arg(c.alt));
        ASSERT_NE(scene, nullptr) << c.alt;
        ASSERT_TRUE(scene->altitude()) << c.alt;
        EXPECT_EQ(*scene->altitude(), c.altitude) << c.alt;
    }
    // No "alt" at all: 0 as well.
    EXPECT_EQ(PluviSceneExtended::initWithJSON("{}")->altitude(), 0.0);
}

// A plain scene and an extended one with the same title, mask and rectangle differ.
TEST(PluviSceneExtendedJson, ExtendedScenesAreNotPlainScenes) {
    PluviScene plain(QString("a"), 4, ViewRect{1, 2, 3, -4}, filled(Qt::green));
    auto extended = PluviSceneExtended::sceneWithScene(plain);
    EXPECT_EQ(extended->title(), plain.title());
    EXPECT_EQ(extended->dataType(), 4);
    EXPECT_EQ(extended->viewRect(), plain.viewRect());
    EXPECT_EQ(extended->image(), plain.image());
    EXPECT_FALSE(extended->altitude());
    EXPECT_FALSE(plain.isEqual(extended.get()));
}

// --- Keyed-archive form ----------------------------------------------------------------------

// Older archives keep their mask under "dataType" (first format) or "dataType2" (second);
// reading turns them into the current mask. The current "dataType3" is taken as it is.
TEST(PluviSceneArchive, OlderMaskFormatsAreConverted) {
    struct Case {
        const char* key;
        qint64 stored;
        int mask;
    } cases[] = {{"dataType", 0x14, 0x1C90}, {"dataType", 0x04, 0x1D04},
                 {"dataType", 0x01, 0x1D01}, {"dataType2", 0x30, 0x1C30},
                 {"dataType3", 0x30, 0x30},  {"dataType3", 0x1C90, 0x1C90}};
    for (const Case& c : cases) {
        auto scene = readScene(scenetest::archive(scenetest::sceneRecord(c.key, c.stored)));
        ASSERT_NE(scene, nullptr) << c.key << " " << c.stored;
        EXPECT_EQ(scene->dataType(), c.mask) << c.key << " " << c.stored;
        EXPECT_EQ(scene->title(), QString("Europe"));
        EXPECT_EQ(scene->viewRect(), (ViewRect{-12.5f, 62, 45, -30}));
    }
    // Zero in the older keys falls through to the current one.
    auto record = scenetest::sceneRecord("dataType3", 0x0005);
    record->integer("dataType", 0).integer("dataType2", 0);
    auto scene = readScene(scenetest::archive(record));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->dataType(), 0x0005);
}

// A saved list in the platform's own layout, as another writer stores it: a mutable array of
// a first-format scene, references as {"CF$UID": n}, the rectangle a mutable dictionary.
TEST(PluviSceneArchive, PlatformLayoutListReads) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$version</key><integer>100000</integer>
<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$objects</key><array>
 <string>$null</string>
 <dict><key>NS.objects</key><array><dict><key>CF$UID</key><integer>3</integer></dict></array>
  <key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict></dict>
 <dict><key>$classname</key><string>NSMutableArray</string>
  <key>$classes</key><array><string>NSMutableArray</string><string>NSArray</string>
  <string>NSObject</string></array></dict>
 <dict><key>$class</key><dict><key>CF$UID</key><integer>11</integer></dict>
  <key>title</key><dict><key>CF$UID</key><integer>4</integer></dict>
  <key>dataType</key><integer>20</integer>
  <key>viewRect</key><dict><key>CF$UID</key><integer>5</integer></dict>
  <key>image</key><dict><key>CF$UID</key><integer>0</integer></dict></dict>
 <string>Europe</string>
 <dict><key>NS.keys</key><array><dict><key>CF$UID</key><integer>6</integer></dict>
  <dict><key>CF$UID</key><integer>7</integer></dict><dict><key>CF$UID</key><integer>8</integer>
  </dict><dict><key>CF$UID</key><integer>9</integer></dict></array>
  <key>NS.objects</key><array><dict><key>CF$UID</key><integer>12</integer></dict>
  <dict><key>CF$UID</key><integer>13</integer></dict><dict><key>CF$UID</key><integer>14</integer>
  </dict><dict><key>CF$UID</key><integer>15</integer></dict></array>
  <key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict></dict>
 <string>X</string><string>Y</string><string>Width</string><string>Height</string>
 <dict><key>$classname</key><string>NSMutableDictionary</string>
  <key>$classes</key><array><string>NSMutableDictionary</string><string>NSDictionary</string>
  <string>NSObject</string></array></dict>
 <dict><key>$classname</key><string>PluviScene</string>
  <key>$classes</key><array><string>PluviScene</string><string>NSObject</string></array></dict>
 <real>-12.5</real><real>62</real><real>45</real><integer>-30</integer>
</array></dict></plist>)";
    auto list = sceneListFromArchivedData(QByteArray(xml));
    ASSERT_TRUE(list) << list.error().description;
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->dataType(), 0x1C90);
    EXPECT_EQ((*list)[0]->title(), QString("Europe"));
    EXPECT_EQ((*list)[0]->viewRect(), (ViewRect{-12.5f, 62, 45, -30}));
    EXPECT_TRUE((*list)[0]->image().isNull());
}

// Writing keeps everything, always in the current format.
TEST(PluviSceneArchive, RoundTripsBothClasses) {
    auto plain = std::make_shared<PluviScene>(QString("Asia"), 0x1C90,
                                              ViewRect{100.25f, 50, 60.5f, -40}, filled(Qt::red));
    auto extended = PluviSceneExtended::sceneWithScene(*plain);
    extended->setPlaying(true);
    extended->setPickerPosition({12.5f, -3});
    extended->setAltitude(3000);
    extended->setDtg(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));

    auto data = archivedSceneListData({plain, extended, std::make_shared<PluviScene>()});
    ASSERT_TRUE(data);
    auto list = sceneListFromArchivedData(*data);
    ASSERT_TRUE(list) << list.error().description;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_TRUE((*list)[0]->isEqual(plain.get()));
    EXPECT_EQ((*list)[0]->image().size(), QSize(8, 8));
    EXPECT_EQ((*list)[0]->image().pixelColor(3, 3), QColor(Qt::red));
    auto back = std::dynamic_pointer_cast<PluviSceneExtended>((*list)[1]);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->playing());
    EXPECT_EQ(back->pickerPosition(), (ScenePoint{12.5f, -3}));
    EXPECT_EQ(back->altitude(), 3000.0);
    EXPECT_EQ(back->dtg(), extended->dtg());
    EXPECT_TRUE(back->isEqual(extended.get()));
    EXPECT_FALSE((*list)[2]->title());

    // The written archive carries the current key only.
    EXPECT_EQ(data->indexOf("dataType2"), -1);
    EXPECT_NE(data->indexOf("dataType3"), -1);

    auto one = archivedSceneData(extended);
    ASSERT_TRUE(one);
    auto single = readScene(*one);
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->isEqual(extended.get()));
}

// A preview that is not a small PNG is dropped; the scene itself still reads.
TEST(PluviSceneArchive, BadPreviewsAreDropped) {
    const QByteArray bigPng = png(filled(Qt::white, 1500));
    for (const QByteArray& image : {QByteArray("not a png"), bigPng}) {
        auto record = scenetest::sceneRecord("dataType3", 4);
        record->object("image", image);
        auto scene = readScene(scenetest::archive(record));
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->image().isNull());
        EXPECT_EQ(scene->dataType(), 4);
    }
}

// Hostile archives give no scene: other classes, values of the wrong kind, numbers that do
// not fit, deep nesting, oversized data, broken bytes.
TEST(PluviSceneArchive, HostileArchivesGiveNoScene) {
    auto withObject = [](const char* key, QVariant value) {
        auto record = scenetest::sceneRecord("dataType3", 4);
        record->object(key, std::move(value));
        return scenetest::archive(record);
    };
    QVariant deep = QString("x");
    for (int i = 0; i < 12; ++i) deep = QVariantList{deep};
    auto alien = std::make_shared<ArchivedRecord>("NSURL");
    alien->object("NS.relative", QString("file:///etc/passwd"));
    auto sceneWithAlien = scenetest::sceneRecord("dataType3", 4);
    sceneWithAlien->object("title", platform::codableVariant(alien));
    auto wideMask = scenetest::sceneRecord("dataType3", qint64(1) << 40);
    auto textMask = std::make_shared<ArchivedRecord>();
    textMask->object("dataType3", QString("4"));
    const QByteArray good = scenetest::archive(scenetest::sceneRecord("dataType3", 4));
    ASSERT_NE(readScene(good), nullptr);

    struct Case {
        const char* what;
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"another class at the root", scenetest::archive(alien), "unexpected class"},
        {"another class inside", scenetest::archive(sceneWithAlien), "unexpected class"},
        {"a title that is a number", withObject("title", 12),
         "\"title\" holds a value of the wrong kind"},
        {"a rectangle that is a string", withObject("viewRect", QString("{0,0,1,1}")),
         "\"viewRect\""},
        {"a rectangle without a height",
         withObject("viewRect", QVariantMap{{"X", 1}, {"Y", 2}, {"Width", 3}}), "\"viewRect\""},
        {"a rectangle past single precision",
         withObject("viewRect", scenetest::rectDictionary(0, 0, 1e39, -1)), "\"viewRect\""},
        {"a rectangle of NaN",
         withObject("viewRect", scenetest::rectDictionary(std::nan(""), 0, 1, -1)), "\"viewRect\""},
        {"an image that is a string", withObject("image", QString("png")), "\"image\""},
        {"deep nesting", withObject("title", deep), "nests too deeply"},
        {"a mask wider than 32 bits", scenetest::archive(wideMask), "32-bit"},
        {"a mask that is text", scenetest::archive(textMask), "not an integer"},
        {"a list where a scene belongs", scenetest::archive(QVariantList{}), "no scene"},
        {"nil at the root", scenetest::archive(QVariant()), "no scene"},
        {"oversized", withObject("padding", QByteArray(kMaxSceneArchiveBytes, 'x')), "too large"},
        {"truncated", good.left(good.size() / 2), "not a property list"},
        {"empty", QByteArray(), "empty"},
        {"not an archive", QByteArray("bplist00 and then nothing"), "not a property list"},
    };
    for (const Case& c : cases) {
        auto scene = sceneFromArchivedData(c.data);
        ASSERT_FALSE(scene) << c.what;
        EXPECT_NE(scene.error().description.find(c.reason), std::string::npos)
            << c.what << ": " << scene.error().description;
    }

    // The same checks hold inside a list, and a list holds nothing but scenes.
    EXPECT_FALSE(sceneListFromArchivedData(scenetest::archive(
        QVariantList{platform::codableVariant(scenetest::sceneRecord("dataType3", 4)),
                     QString("not a scene")})));
    EXPECT_FALSE(sceneListFromArchivedData(good));
}

// The fuzzing seeds are archives of other writers (Python's property-list writer, binary and
// XML): scenes of both classes in all three mask formats, a preview, dates, a shared record.
TEST(PluviSceneArchive, SeedArchivesOfAnotherWriterRead) {
    auto seed = [](const char* name) {
        QFile file(QString(NUBI_SOURCE_DIR "/fuzz/corpus/SceneForms/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll().mid(1);  // after the byte that picks the reader
    };
    auto scene = readScene(seed("archive-scene"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->dataType(), 0x1C90);
    EXPECT_EQ(scene->image().size(), QSize(4, 4));

    auto extended =
        std::dynamic_pointer_cast<PluviSceneExtended>(readScene(seed("archive-extended")));
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->dataType(), 0x1C30);
    EXPECT_TRUE(extended->playing());
    EXPECT_EQ(extended->pickerPosition(), (ScenePoint{12.5f, -3}));
    EXPECT_EQ(extended->altitude(), 3000.0);
    EXPECT_EQ(extended->dtg(),
              QDateTime::fromString("2023-03-08T20:26:40.250Z", Qt::ISODateWithMs));

    auto list = sceneListFromArchivedData(seed("archive-list"));
    ASSERT_TRUE(list) << list.error().description;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->dataType(), 0x1C90);
    EXPECT_EQ((*list)[0], (*list)[2]);  // one record, stored once
    EXPECT_EQ((*list)[1]->className(), PluviSceneExtended::kClassName);
    auto empty = sceneListFromArchivedData(seed("archive-list-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}
