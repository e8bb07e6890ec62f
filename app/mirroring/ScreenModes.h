#pragma once
// The mode the second screen is used in, chosen from the modes it offers, in their order: the
// first, replaced by each later one that is taller or wider than the choice so far. The rule is
// "taller or wider", not "larger": with 1920x1080 listed before 1024x1280 the taller one wins.
#include <QList>
#include <QSize>

namespace app {

// An invalid size for no modes.
QSize chooseScreenMode(const QList<QSize>& availableModes);

}  // namespace app
