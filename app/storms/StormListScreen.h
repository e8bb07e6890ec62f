#pragma once
// What the app knows of the storm list, a screen of the screens library made from the
// storyboard under "stormListViewController": the root gives it the storm reader, and the
// globe screens give it their date while storms are shown.
#include <QDateTime>
#include <memory>

#include "app/presentation/ViewController.h"
#include "app/storms/HVStormReader.h"

namespace app {

inline constexpr char kStormListViewController[] = "stormListViewController";

class StormListScreen : public ViewController {
public:
    using ViewController::ViewController;

    // The storms to list.
    virtual const std::shared_ptr<HVStormReader>& stormReader() const = 0;
    virtual void setStormReader(std::shared_ptr<HVStormReader> reader) = 0;
    // The moment the rows describe; a different one fills them again.
    virtual const QDateTime& dateTime() const = 0;
    virtual void setDateTime(const QDateTime& dateTime) = 0;
};

}  // namespace app
