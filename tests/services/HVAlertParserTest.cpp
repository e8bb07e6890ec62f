// Alert records and the alert feed reader: the feed's elements, the numbers and the tolerant
// timestamp rule, copies and archives.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "platform/KeyedArchive.h"
#include "services/HVAlertDescriptor.h"
#include "services/HVAlertParser.h"
#include "tests/support/TestDates.h"

using services::HVAlertDescriptor;
using services::HVAlertParser;

namespace {

using testsupport::utc;

// Answers fixed texts for type 12 and counts the questions.
struct Definitions : services::HVAlertDescriptorDelegate {
    int asked = 0;
    std::optional<QVariantMap> configForDescriptor(const HVAlertDescriptor& alert) override {
        // Counted before the type is checked, so a question without an answer counts too.
        ++asked;
        if (alert.type() != 12) return std::nullopt;
        // The level goes into the description to show that the lookup passes the alert's own
        // severity. No image is given, which the imageSrc check relies on.
        return QVariantMap{
            {"title", "Gale"},
            {"description", "Strong wind, level " + QString::number(alert.severity().value_or(0))},
            {"extendedTitle", "Gale warning"}};
    }
};

}  // namespace

TEST(HVAlertParser, TheLastAlertsElementWins) {
    // The two alerts elements differ in lid and in number of alerts, so a mixture would be
    // noticed. The second also holds an alert inside another element, which is read like a direct
    // child.
    const char feed[] =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <alerts lid="4900001"><alert type="1" severity="1" start="2024-03-01T10:00:00+01:00"/></alerts>
  <alerts lid="4900002">
    <alert type="12" severity="3" start="2024-03-01T10:00:00+01:00" end="2024-03-01T18:30:00+0100">text</alert>
    <other><alert type="x" severity="x"/></other>
  </alerts>
</root>)";
    HVAlertParser parser;
    const auto result = parser.parseWithData(feed);
    EXPECT_FALSE(parser.error());
    EXPECT_EQ(parser.lid(), 4900002);
    ASSERT_TRUE(result.alertList);
    // Two alerts, not three: the second alerts element starts a new list instead of adding to the
    // first.
    ASSERT_EQ(result.alertList->size(), 2u);
    const auto& first = *(*result.alertList)[0];
    EXPECT_EQ(first.type(), 12);
    EXPECT_EQ(first.severity(), 3);
    // Both times are compared in UTC: 10:00 at +01:00 is 9:00, and 18:30 at +0100 is 17:30. The
    // zone may be written with or without a colon.
    EXPECT_EQ(first.startDTG(), utc(2024, 3, 1, 9, 0));
    EXPECT_EQ(first.endDTG(), utc(2024, 3, 1, 17, 30));
    const auto& second = *(*result.alertList)[1];
    EXPECT_EQ(second.type(), 0) << "x reads 0";
    EXPECT_EQ(second.severity(), 0);
    EXPECT_FALSE(second.startDTG().isValid());
    // The reader sets no delegate, so alerts fresh from the feed have no texts until someone gives
    // them one.
    EXPECT_FALSE(second.delegate().lock());
}

TEST(HVAlertParser, BrokenAndMissingFeeds) {
    HVAlertParser parser;
    // No data gives no list and no error, while a page without alerts, further down, gives an
    // empty list. Callers can tell the two apart.
    EXPECT_FALSE(parser.parseWithData(std::nullopt).alertList) << "no data, no list";
    EXPECT_FALSE(parser.error());
    // Two alerts are complete and the third tag breaks off. The error is set, yet the list stays
    // usable.
    const auto cut = parser.parseWithData(
        R"(<alerts lid="1"><alert type="2" severity="1"/><alert type="3" severity="2"/><al)");
    ASSERT_TRUE(parser.error());
    ASSERT_TRUE(cut.alertList);
    EXPECT_EQ(cut.alertList->size(), 2u) << "the alerts read before the fault";
    EXPECT_EQ(parser.parseWithData("<html>busy</html>").alertList->size(), 0u);
    EXPECT_FALSE(parser.error()) << "each parse starts without the last one's error";
}

TEST(HVAlertParser, Timestamps) {
    struct Case {
        const char* text;
        QDateTime date;  // null: no date
    };
    // An offset is subtracted to reach UTC, so 10:00 at -0530 becomes 15:30. The later entries
    // have the right shape but impossible values, such as month 13, 30 February or hour 25, and
    // must give no date rather than roll over to a neighbouring one.
    const Case cases[] = {
        {"2024-03-01T10:00:00+01:00", utc(2024, 3, 1, 9, 0)},
        {"2024-03-01T10:00:42+01:00", utc(2024, 3, 1, 9, 0, 42)},  // with the colon: seconds
        {"2024-03-01T10:00:42+0100", utc(2024, 3, 1, 9, 0)},       // without: dropped
        {"2024-03-01T10:00:00-0530", utc(2024, 3, 1, 15, 30)},
        {"2024-03-01T10:00:00-05:30", utc(2024, 3, 1, 15, 30)},
        {"2024-03-01T10:00:00Z", utc(2024, 3, 1, 10, 0)},  // "Z" is UTC
        {"2024-03-01T10:00:00", {}},                       // no zone: no moment
        {"2024-03-01 10:00:00+0100", {}},                  // no "T"
        {"T+", {}},                                        // fewer than three
        {"", {}},
        {"2024-13-01T10:00:00+0100", {}},
        {"2024-02-30T10:00:00+0100", {}},
        {"2024-03-01T25:00:00+0100", {}},
        {"2024-03-01Tx:y:z+ab:cd", {}},
        {"garbage:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime date = HVAlertDescriptor::safeParseFullTimestamp(c.text);
        // Validity is compared for each text, the value only where a date is expected.
        EXPECT_EQ(date.isValid(), c.date.isValid());
        if (c.date.isValid()) {
            EXPECT_EQ(date, c.date);
        }
    }
    // Minus five and a half hours, without the colon.
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
    // The minutes of the offset must carry the minus sign too: 5 hours 30 minutes are 19800
    // seconds, whereas adding the minutes the wrong way would give 4 hours 30, or 16200.
    EXPECT_EQ(local.secsTo(HVAlertDescriptor::safeParseFullTimestamp("2024-03-01T10:00:00-0530")),
              5 * 3600 + 30 * 60);
}

TEST(HVAlertDescriptor, TextsComeFromTheDelegateWhenFirstAskedFor) {
    auto definitions = std::make_shared<Definitions>();
    HVAlertDescriptor alert;
    alert.setType(12);
    alert.setSeverity(2);
    // Asking without a delegate must not settle the matter: the same alert finds its title once
    // the delegate is set.
    EXPECT_FALSE(alert.title()) << "no delegate, no texts";
    alert.setDelegate(definitions);
    EXPECT_EQ(alert.title(), "Gale");
    EXPECT_EQ(alert.alertText(), "Strong wind, level 2");
    EXPECT_EQ(alert.extendedTitle(), "Gale warning");
    EXPECT_FALSE(alert.imageSrc()) << "definitions have no image";
    // Taken after the lookups above, so that only the repeated question for the title is measured.
    const int asked = definitions->asked;
    EXPECT_EQ(alert.title(), "Gale");
    EXPECT_EQ(definitions->asked, asked) << "a text once found is kept";

    // The constructor accepts the type as text or number and the start as a timestamp string. It
    // asks the delegate right away, so even this const object has its extended title without
    // title() being called first.
    const HVAlertDescriptor fromDict(
        QVariantMap{{"type", "12"}, {"severity", 1}, {"start", "2024-03-01T10:00:00Z"}},
        definitions);
    EXPECT_EQ(fromDict.extendedTitle(), "Gale warning") << "looked up at creation";
    EXPECT_EQ(fromDict.startDTG(), utc(2024, 3, 1, 10, 0));
    EXPECT_EQ(fromDict.asDict().value("start").toDateTime(), utc(2024, 3, 1, 10, 0));
    // A date that was not given is left out of the map instead of being stored as an invalid
    // value.
    EXPECT_FALSE(fromDict.asDict().contains("end"));
}

TEST(HVAlertDescriptor, ACopyKeepsValuesAndDelegateAndLooksTextsUpAgain) {
    auto definitions = std::make_shared<Definitions>();
    HVAlertDescriptor alert;
    alert.setType(12);
    alert.setSeverity(3);
    alert.setStartDTG(utc(2024, 3, 1, 9, 0));
    alert.setEndDTG(utc(2024, 3, 1, 18, 0));
    alert.setDelegate(definitions);
    // Fills the original's texts before the copy is made; otherwise the empty extended title of
    // the copy would prove nothing.
    ASSERT_EQ(alert.title(), "Gale");
    const auto copy = alert.copy();
    EXPECT_EQ(copy->type(), 12);
    EXPECT_EQ(copy->severity(), 3);
    EXPECT_EQ(copy->startDTG(), alert.startDTG());
    EXPECT_EQ(copy->endDTG(), alert.endDTG());
    EXPECT_EQ(copy->delegate().lock(), definitions);
    // Reading extendedTitle does not itself ask the delegate, although the copy has one. It stays
    // empty until title() on the copy does the lookup, which then costs exactly one question.
    EXPECT_FALSE(copy->extendedTitle()) << "texts are not copied";
    const int asked = definitions->asked;
    EXPECT_EQ(copy->title(), "Gale");
    EXPECT_EQ(definitions->asked, asked + 1);
}

TEST(HVAlertDescriptor, AnArchiveKeepsTypeSeverityAndDatesButNoTexts) {
    // The class must be registered before the archive is read, since the unarchiver has only the
    // stored class name to go by.
    HVAlertDescriptor::registerArchiveClass();
    auto alert = std::make_shared<HVAlertDescriptor>();
    alert->setType(12);
    alert->setSeverity(2);
    // The 30 seconds show that the archive keeps the date finer than to the minute.
    alert->setStartDTG(utc(2024, 3, 1, 9, 0, 30));
    alert->setEndDTG(utc(2024, 3, 2, 9, 0));
    auto definitions = std::make_shared<Definitions>();
    alert->setDelegate(definitions);
    // The texts are present when the alert is archived, so their absence after reading shows that
    // they were left out on purpose of the format and not for lack of a value.
    ASSERT_TRUE(alert->title());
    const auto data =
        platform::KeyedArchiver::archivedDataWithRootObject(platform::CodablePtr(alert));
    ASSERT_TRUE(data) << data.error().description;
    // The set names the classes that may be created from the data; the alert's own class is
    // enough, because the archive holds no delegate.
    const auto back = platform::KeyedUnarchiver::unarchivedObjectOfClass<HVAlertDescriptor>(
        *data, {HVAlertDescriptor::kClassName});
    ASSERT_TRUE(back) << back.error().description;
    EXPECT_EQ((*back)->type(), 12);
    EXPECT_EQ((*back)->severity(), 2);
    EXPECT_EQ((*back)->startDTG(), alert->startDTG());
    EXPECT_EQ((*back)->endDTG(), alert->endDTG());
    EXPECT_FALSE((*back)->title()) << "no texts until it has a delegate";
    (*back)->setDelegate(definitions);
    // The type and severity that were read back are enough to find the texts again.
    EXPECT_EQ((*back)->title(), "Gale");
}
