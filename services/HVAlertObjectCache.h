#pragma once
// A downloaded alert feed kept for a while: its raw bytes and when they expire. The alert
// service keeps one per location id and reads the bytes again on each answer.
#include <QDateTime>
#include <string>

namespace services {

struct HVAlertObjectCache {
    QDateTime expires;
    std::string data;
};

}  // namespace services
