#pragma once
// Told when the user picks a storm (in the storm list): the globe turns to the storm and
// keeps it clear of `evadeView`, the view the pick came from.
class QWidget;

namespace app {

class HVStorm;

class StormEventDelegate {
public:
    virtual ~StormEventDelegate() = default;
    virtual void focusStorm(const HVStorm& storm, QWidget* evadeView) = 0;
};

}  // namespace app
