// Localisation tables from untrusted bytes (".strings" text in UTF-8 or UTF-16, or a property
// list): any input gives a table or an error, and the app's formats filled from the table's
// texts give some text.
#include <QVariantList>
#include <cstddef>
#include <cstdint>

#include "platform/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = platform::Localization::fromData(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!table) return 0;
    (void)table->localizedString(QStringLiteral("What's New?"));
    (void)platform::Localization::format(table->localizedString(QStringLiteral("FPS: %d")), {25});
    (void)platform::Localization::format(table->localizedString(QStringLiteral("Traffic: %d KB")),
                                         {qulonglong(1) << 40});
    return 0;
}
