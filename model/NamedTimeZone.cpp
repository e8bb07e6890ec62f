/*
 * Turns a zone name into a QTimeZone, sharing one process-wide set of unknown names between calls.
 */
#include "model/NamedTimeZone.h"

#include <QSet>
#include <cstdio>
#include <mutex>

namespace model {

QTimeZone TimeZoneNamed(const QString& name) {
    QTimeZone zone(name.toUtf8());
    if (zone.isValid()) return zone;
    static std::mutex mutex;
    static QSet<QString> reported;
    {
        // Held across check and insert, so two threads cannot both report one name.
        std::lock_guard lock(mutex);
        if (!reported.contains(name)) {
            reported.insert(name);
            std::fprintf(stderr, "time zone \"%s\" is unknown; using UTC\n", qPrintable(name));
        }
    }
    return QTimeZone::utc();
}

}  // namespace model
