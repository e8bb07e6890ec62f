// The kind of precipitation in the sample set and in the stand-in's weather feed agrees with the
// temperature, as a forecaster reads it: snow only where it is cold enough, a mix (freezing
// rain, ice pellets, rain and snow) only in the narrow band around freezing. The set's
// categorical fields had been taken as they were and claimed freezing rain over most of the
// globe, and snow in the subtropics.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QTimeZone>
#include <cstdio>
#include <regex>

#include "streaming/HVGReader.h"
#include "tests/support/StandinProcess.h"
#include "tools/makesample/PrecipitationType.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/PlaceList.h"

using namespace standin;

namespace {

const QDateTime kStart(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc());

QImage greyImage(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))
        .convertToFormat(QImage::Format_Grayscale8);
}

// The type map of a precipitation container of the set.
QImage typeMap(const std::string& container) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(container.data());
    HVGReader reader;
    if (!validateHVG(bytes, container.size()) || !HVGReaderInit(&reader, bytes, container.size()))
        return {};
    for (int32_t i = 0; i < int32_t(reader.entryCount); ++i) {
        HVGEntry entry;
        if (!HVGReaderGetEntry(&reader, i, &entry) || entry.contentType != HVGCTypePrecipitation ||
            entry.entryId != 0)
            continue;
        const uint8_t* blob = nullptr;
        const uint32_t length = HVGReaderGetBlob(&reader, i, 0, &blob);
        return blob ? greyImage(std::string(reinterpret_cast<const char*>(blob), length))
                    : QImage();
    }
    return {};
}

double celsiusOfByte(int v) { return v * 128.0 / 255.0 - 64.0; }

}  // namespace

// Every step's type map against its 2 m temperature, pixel by pixel.
TEST(SampleWeather, TheSetsPrecipitationTypesFollowTheTemperature) {
    const DataSet data(testsupport::StandinProcess::sampleDirectory(), kStart);
    const auto steps = data.list("grib/preca/0", false);
    ASSERT_GE(steps.size(), 2u);
    for (const std::string& name : steps) {
        SCOPED_TRACE(name);
        const std::string hour = name.substr(name.rfind('_') + 1, 3);
        const auto container = data.read("grib/preca/0/" + name);
        const auto temperature = data.read("grib/t/2/t_2_" + hour + ".png");
        ASSERT_TRUE(container && temperature);
        const QImage type = typeMap(*container), t2 = greyImage(*temperature);
        ASSERT_FALSE(type.isNull());
        ASSERT_EQ(type.size(), t2.size());
        int mixed = 0, warmSnow = 0, warmMix = 0;
        for (int y = 0; y < type.height(); ++y) {
            for (int x = 0; x < type.width(); ++x) {
                const int kind = type.constScanLine(y)[x];
                const double celsius = celsiusOfByte(t2.constScanLine(y)[x]);
                mixed += kind == makesample::kMixedPrecipitation;
                warmSnow += kind == makesample::kSnow && celsius > 1.0;
                warmMix += kind == makesample::kMixedPrecipitation && celsius > 3.0;
            }
        }
        EXPECT_EQ(warmSnow, 0);
        EXPECT_EQ(warmMix, 0);
        // The band that makes a mix is narrow: a few per cent of the globe at most.
        EXPECT_LT(mixed, type.width() * type.height() / 20);
    }
}

// The hourly symbols of the feed at places all over the globe: a snow symbol only at 1 °C or
// less, one of rain and snow only at 3 °C or less.
TEST(SampleWeather, TheFeedsSymbolsAgreeWithItsTemperatures) {
    StandinServer server(DataSet(testsupport::StandinProcess::sampleDirectory(), kStart));
    server.setLog([](const std::string&) {});
    addWeatherFeed(server);
    const auto places = PlaceList::load(server.data());
    ASSERT_TRUE(places);
    const std::regex hourPattern(R"re(<hour time="[^"]*" tt="([-0-9.]+)"[^>]* symbol="(\d+)")re");
    // Places of the cold latitudes, where snow and a mix occur, and some of the others.
    std::vector<const PlaceList::Place*> chosen;
    for (size_t i = 0; i < places->places.size(); ++i) {
        const PlaceList::Place& place = places->places[i];
        if (std::abs(place.latitude) >= 50 || i % 97 == 0) chosen.push_back(&place);
    }
    int hours = 0, snowy = 0, mixed = 0;
    const size_t step = std::max<size_t>(1, chosen.size() / 150);
    for (size_t i = 0; i < chosen.size(); i += step) {
        const PlaceList::Place& place = *chosen[i];
        IncomingRequest request;
        request.path = "/ombrelo/WeatherFeed.php";
        request.target = request.path + "?lid=" + std::to_string(place.uid);
        request.params = {{"lid", std::to_string(place.uid)}};
        request.remoteAddress = "127.0.0.1";
        request.host = "127.0.0.1:8080";
        const StandinReply reply = server.answer(request);
        ASSERT_EQ(reply.status, 200) << place.name;
        // The first 48 hours come one by one: their symbol is of that hour alone.
        int k = 0;
        for (auto it = std::sregex_iterator(reply.body.begin(), reply.body.end(), hourPattern);
             it != std::sregex_iterator() && k < 48; ++it, ++k) {
            const double tt = std::stod((*it)[1]);
            const long image = std::stol((*it)[2]) % 100000 / 10;
            const long rain = image / 1000, snow = image / 100 % 10;
            ++hours;
            if (snow >= 1 && snow <= 5 && rain == 9) {
                ++snowy;
                EXPECT_LE(tt, 1.05) << place.name << " hour " << k << ": snow";
            } else if (snow >= 1 && snow <= 5 && rain == snow) {
                ++mixed;
                EXPECT_LE(tt, 3.05) << place.name << " hour " << k << ": rain and snow";
            }
        }
    }
    EXPECT_GT(hours, 1000);
    std::printf("%d hours, %d with snow, %d with rain and snow\n", hours, snowy, mixed);
}
