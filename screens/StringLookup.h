#pragma once
// How a screen finds its user-visible texts: the localised text of a key of the app bundle's
// default table. The app passes its bundle lookup; tests pass a table of their own.
#include <QString>
#include <functional>

namespace screens {

using StringLookup = std::function<QString(const QString& key)>;

}  // namespace screens
