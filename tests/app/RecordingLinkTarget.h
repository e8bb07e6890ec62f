#pragma once
// A root screen for links and push messages that records what it is asked, in order.
#include <QStringList>
#include <vector>

#include "app/links/LinkTarget.h"

namespace apptest {

class RecordingLinkTarget : public app::LinkTarget {
public:
    // One line per call, e.g. "scene Title", "center 10 20 0.5", "layers 5", "wind 1",
    // "page <url>", "dismiss".
    QStringList calls;
    std::vector<app::PluviScenePtr> scenes;
    std::vector<app::WebPageRequest> pages;

    void setSceneForDeferredRendering(app::PluviScenePtr scene) override {
        calls << QStringLiteral("scene ") + scene->title().value_or(QStringLiteral("-"));
        scenes.push_back(std::move(scene));
    }
    void centerOnCoordinate(model::LocationCoordinate2D c, float part) override {
        calls << QStringLiteral("center %1 %2 %3").arg(c.latitude).arg(c.longitude).arg(part);
    }
    void setLayersForPluviSceneDataType(app::PluviSceneDataType mask) override {
        calls << QStringLiteral("layers %1").arg(mask);
    }
    void setWindEnabled(bool on) override { calls << QStringLiteral("wind %1").arg(int(on)); }
    void presentWebPage(const app::WebPageRequest& request) override {
        calls << QStringLiteral("page ") + request.url.toString();
        pages.push_back(request);
    }
    void dismissWebPage() override { calls << QStringLiteral("dismiss"); }
};

}  // namespace apptest
