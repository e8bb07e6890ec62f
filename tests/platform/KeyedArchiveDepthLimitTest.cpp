// A reader that knows how deep its archives go can refuse deeper nesting than the general
// limit, and the limit is exact.
#include <gtest/gtest.h>

#include "platform/KeyedArchive.h"

using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

namespace {

QByteArray nestedLists(int depth) {
    QVariant value = QString("leaf");
    for (int i = 0; i < depth; ++i) value = QVariantList{value};
    auto data = KeyedArchiver::archivedDataWithRootObject(value);
    return data ? *data : QByteArray();
}

}  // namespace

TEST(KeyedArchiveDepthLimit, ReaderChosenLimitIsExact) {
    // Three lists and the string inside them: four levels.
    const QByteArray data = nestedLists(3);
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(data, {}, 4).ok());
    auto refused = KeyedUnarchiver::unarchivedObject(data, {}, 3);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().description.find("nests too deeply"), std::string::npos);
    // Without a limit of its own, a reader keeps the general one.
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(nestedLists(50)).ok());
}
