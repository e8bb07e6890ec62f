/*
 * Turns each request into a line of text and appends it to one shared list, so a test can compare
 * content and order across different methods in a single check. It keeps no other state, and
 * numbers are rounded when written.
 */
#pragma once
// A globe for the root screen's tests: records what the root asks of it, one line each.
#include <QString>
#include <string>
#include <vector>

#include "app/root/RootFocus.h"
#include "app/scenes/PluviScene.h"

namespace apptest {

class FakeRootGlobe final : public app::RootGlobe {
public:
    std::vector<std::string> calls;

    void centerOnCoordinate(const std::optional<model::LocationCoordinate2D>& c,
                            float partOfMaxScale) override {
        // Latitude comes first. Latitude 48.2, longitude 16.4 and part 0.08 give "centre 48.20
        // 16.40 0.1", so parts of 0.08 and 0.1 look alike; without a place the part is left out.
        calls.push_back(c ? QString("centre %1 %2 %3")
                                .arg(c->latitude, 0, 'f', 2)
                                .arg(c->longitude, 0, 'f', 2)
                                .arg(double(partOfMaxScale), 0, 'f', 1)
                                .toStdString()
                          : "centre none");
    }
    void updateMyLocationIndicator(const std::optional<QGeoPositionInfo>& location) override {
        calls.push_back(location ? QString("marker %1 %2")
                                       .arg(location->coordinate().latitude(), 0, 'f', 2)
                                       .arg(location->coordinate().longitude(), 0, 'f', 2)
                                       .toStdString()
                                 : "marker none");
    }
    void setScene(const app::PluviScene& scene) override {
        // A scene without a title leaves "scene " with its trailing space.
        calls.push_back("scene " + scene.title().value_or(QString()).toStdString());
    }
    void dismissMaxiPickerAnimated(bool animated) override {
        // The cast writes the flag as 1 or 0.
        calls.push_back("dismiss picker animated " + std::to_string(int(animated)));
    }
};

}  // namespace apptest
