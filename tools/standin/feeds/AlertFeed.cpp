// The weather alerts of a place: /service/AlertFeed.php?lid=ID, from the set's
// alerts/alerts.txt (made by tools/makealerts from the set's wind and precipitation at the
// places of the search feed). Its hours count from the forecast start. The answer is
//   <alerts lid="ID"><alert type= severity= start= end=/>...</alerts>
// with times as "yyyy-MM-ddTHH:mm:ss+00:00"; a place without alerts gets an empty list, a
// request without a whole-number lid 400.
#include <QByteArray>
#include <QList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/standin/feeds/AlertFeeds.h"

namespace standin {

namespace {

struct Alert {
    int type = 0, severity = 0, startHour = 0, endHour = 0;
};
using AlertTable = std::multimap<long long, Alert>;

std::shared_ptr<const AlertTable> loadAlerts(const DataSet& data) {
    auto table = std::make_shared<AlertTable>();
    const auto text = data.read("alerts/alerts.txt");
    if (!text) return table;
    for (const QByteArray& line : QByteArray::fromStdString(*text).split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        bool ok[5] = {};
        if (f.size() != 5) continue;
        const long long uid = f[0].toLongLong(&ok[0]);
        const Alert alert{f[1].toInt(&ok[1]), f[2].toInt(&ok[2]), f[3].toInt(&ok[3]),
                          f[4].toInt(&ok[4])};
        if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) table->emplace(uid, alert);
    }
    return table;
}

}  // namespace

void addAlertFeed(StandinServer& server) {
    const auto table = loadAlerts(server.data());
    server.route("/service/AlertFeed.php", [&server, table](const StandinRequest& request) {
        const auto text = request.param("lid");
        bool ok = false;
        const long long uid = text ? QByteArray::fromStdString(*text).toLongLong(&ok) : 0;
        if (!ok) return StandinReply::text(400, "AlertFeed.php takes lid, a location id");
        const auto time = [&](int hours) {
            return server.data().stepTime(hours).toString("yyyy-MM-ddTHH:mm:ss").toStdString() +
                   "+00:00";
        };
        StandinReply reply;
        reply.contentType = "text/xml; charset=utf-8";
        reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<alerts lid=\"" +
                     std::to_string(uid) + "\">\n";
        const auto [begin, end] = table->equal_range(uid);
        for (auto it = begin; it != end; ++it) {
            const Alert& a = it->second;
            reply.body += "  <alert type=\"" + std::to_string(a.type) + "\" severity=\"" +
                          std::to_string(a.severity) + "\" start=\"" + time(a.startHour) +
                          "\" end=\"" + time(a.endHour) + "\"/>\n";
        }
        reply.body += "</alerts>\n";
        return reply;
    });
}

}  // namespace standin
