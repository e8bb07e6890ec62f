// The rate prompt on a display: a launch after days of use shows the question over the window,
// and a click on "Rate" hands the store page (the stand-in's) to the browser, which loads it;
// with no browser to open it, the user is told.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/delegate/QtAlertPresenter.h"
#include "app/strings/LocalizedStrings.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/WindowSystem.h"

namespace {

using app::RatePrompt;

// Supplies the least app state a launch needs: a fixed version and otherwise empty or inert
// answers, so that the rate prompt is what the test gets to see.
class KnownVersionState : public app::AppState {
public:
    // Must equal the string SetUp stores under kCurrentVersionKey; change one and the launch looks
    // like an update.
    QString version() const override { return "12"; }
    QVariantList favorites() const override { return {}; }
    std::shared_ptr<model::LocationResult> cityObject() const override { return nullptr; }
    // Runs the completion before returning, so nothing that follows from it is left waiting.
    void cleanFavorites(std::function<void()> completion) override { completion(); }
    std::string writablePath() const override { return {}; }
    void cleanupDatabase() override {}
    void cleanupFileSystem() override {}
};

// The shown message box whose title is `title`, or null.
QMessageBox* shownBox(const QString& title) {
    // A dialog is a top-level widget even when it has a parent, so boxes over the test's window
    // are found here. Hidden boxes are skipped, and the title must match exactly, in the language
    // shown.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->windowTitle() == title)
            return box;
    return nullptr;
}

// Compares the whole text, so callers pass the same localized string the box was built with; null
// when no button carries it.
QAbstractButton* buttonOf(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return button;
    return nullptr;
}

// The parameter says whether a browser can open the page. The fixture holds what the launch reads
// (settings file, store address, alert presenter), and the test builds the delegate on top of it.
class RatePromptWindow : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        standin_ = std::make_unique<testsupport::StandinProcess>();
        qputenv(app::kAppStoreURLEnvironment, QByteArray::fromStdString(standin_->base()));
        qputenv(app::kAppStoreIDEnvironment, "1234");
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        // Ten days and thirty uses on, the same version as before: no what's new.
        defaults_->setDate(now_.addDays(-10), RatePrompt::kFirstUseDateKey);
        defaults_->setInteger(30, RatePrompt::kUseCountKey);
        defaults_->setString("12", app::kCurrentVersionKey);
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        window_->show();
        alerts_ = std::make_unique<app::QtAlertPresenter>(window_.get());
        // Kept before it is replaced, because TearDown has to put the process-wide presenter back
        // for later tests.
        installed_ = platform::AlertPresenter::shared();
        platform::AlertPresenter::setShared(alerts_.get());
    }
    void TearDown() override {
        platform::AlertPresenter::setShared(installed_);
        // Each delete takes the box off the list of top-level widgets, so the loop ends once no
        // shown box has the title. This runs while the window and the presenter still exist.
        for (const QString& title : {app::localizedString("Rate nubiglobe"),
                                    app::localizedString("No Web Browser")})
            while (QMessageBox* box = shownBox(title)) delete box;
        qunsetenv(app::kAppStoreURLEnvironment);
        qunsetenv(app::kAppStoreIDEnvironment);
    }

    QTemporaryDir dir_;
    // A fixed clock: the first use stored by SetUp lies exactly ten days before it, whenever the
    // test runs.
    QDateTime now_ = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
    std::unique_ptr<testsupport::StandinProcess> standin_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<QWidget> window_;
    // Declared after the window it is given, so it is destroyed first.
    std::unique_ptr<app::QtAlertPresenter> alerts_;
    platform::AlertPresenter* installed_ = nullptr;
};

TEST_P(RatePromptWindow, RateOpensTheStorePageOrSaysThereIsNoBrowser) {
    const bool browser = GetParam();
    std::vector<platform::HttpResponse> loaded;
    std::vector<QUrl> handed;
    platform::NotificationCenter center;
    app::NubiglobeAppDelegate::Environment env;
    env.defaults = defaults_.get();
    env.center = &center;
    env.now = [this] { return now_; };
    env.prepareLocationForBackground = [] {};
    // The browser: it loads the page it is given, as the desktop's would.
    env.openURL = [&](const QUrl& url) {
        // Recorded before the browser check, so the address can be compared in both variants.
        handed.push_back(url);
        // False reports that nothing opened the page, which is what leads to the "No Web Browser"
        // alert.
        if (!browser) return false;
        const platform::HttpResult result = platform::httpGet(url.toString().toStdString());
        if (result.ok()) loaded.push_back(result.response);
        return result.ok();
    };
    // The environment's callbacks refer to the locals above, so the delegate is declared after
    // them and is gone before they are.
    app::NubiglobeAppDelegate delegate(std::move(env));
    delegate.applicationDidFinishLaunchingWithOptions(
        [] { return std::make_shared<KnownVersionState>(); });

    QMessageBox* question = nullptr;
    // The condition also assigns: once the wait succeeds, question points to the box that was
    // found.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return (question = shownBox(app::localizedString("Rate nubiglobe"))) != nullptr; },
        10.0))
        << "no rate prompt";
    EXPECT_TRUE(delegate.ratePrompt().isAsking());
    EXPECT_TRUE(question->text().contains("rate it")) << question->text().toStdString();
    // The box's title and this button share one string; shownBox compares it with the title,
    // buttonOf with the button's text.
    QAbstractButton* rate = buttonOf(question, app::localizedString("Rate nubiglobe"));
    ASSERT_NE(rate, nullptr);
    EXPECT_NE(buttonOf(question, app::localizedString("Remind me later")), nullptr);
    EXPECT_NE(buttonOf(question, app::localizedString("No, thanks")), nullptr);
    platform::runMainLoopFor(0.2);
    if (browser) {
        QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
        question->grab().save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/rate-prompt.png"));
    }

    apptest::click(rate);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !handed.empty(); }, 10.0));
    // Comparing the whole list also catches a page handed over twice. The stored id 1234 becomes
    // the path's last part, id1234.
    EXPECT_EQ(handed, std::vector<QUrl>{QUrl(QString::fromStdString(
                          standin_->url("/app/nubiglobe/id1234")))});
    EXPECT_FALSE(delegate.ratePrompt().isAsking());
    // Rated: kept in the settings' file at once.
    EXPECT_TRUE(platform::UserDefaults(dir_.filePath("defaults.plist").toStdString())
                    .boolForKey(RatePrompt::kRatedKey));
    if (browser) {
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].status, 200);
        EXPECT_NE(loaded[0].body.find("<title>nubiglobe in the store</title>"), std::string::npos);
        EXPECT_TRUE(standin_->waitForLog("/app/nubiglobe/id1234")) << standin_->log();
        EXPECT_EQ(shownBox(app::localizedString("No Web Browser")), nullptr);
    } else {
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return (alert = shownBox(app::localizedString("No Web Browser"))) != nullptr; },
            10.0));
        // The alert has to carry the address, so that the user can still reach the page by other
        // means.
        EXPECT_TRUE(alert->text().contains("/app/nubiglobe/id1234")) << alert->text().toStdString();
    }
    // Never again, also on the next return to the foreground.
    delegate.applicationWillEnterForeground();
    // An absence cannot be waited for, so the loop runs for a fixed time in which a second prompt
    // could appear.
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(shownBox(app::localizedString("Rate nubiglobe")), nullptr);
    // The count still stands at the launch's one prompt, which also rules out a box that came and
    // went unseen.
    EXPECT_EQ(delegate.ratePrompt().promptsOffered(), 1);
}

// A question's answer is the user's act: a button clicked, or Escape or the window system's close
// (its title bar's close button), which are the cancel button. A box the app closes itself (the
// quit closes every window) or whose window goes was not answered: its question stands, and the
// asker hears nothing.
TEST(QuestionBox, OnlyTheUsersActAnswersIt) {
    windowtest::application();
    using Act = std::function<void(QMessageBox& box, std::unique_ptr<QWidget>& window)>;
    // An act gets the box and the owner of its window, so it can destroy either. The answer is the
    // index expected by the callback: 0 for the cancel button "No", 1 for "Yes", the first of the
    // other buttons, and nullopt when the callback must not run.
    const struct Case {
        const char* what;
        Act act;
        std::optional<int> answer;
    } cases[] = {
        {"Yes clicked", [](QMessageBox& box, auto&) { apptest::click(buttonOf(&box, "Yes")); }, 1},
        {"No clicked", [](QMessageBox& box, auto&) { apptest::click(buttonOf(&box, "No")); }, 0},
        {"Escape",
         [](QMessageBox& box, auto&) {
             // Sent straight to the box, so the case does not depend on which window has the
             // keyboard focus.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&box, &escape);
         },
         0},
        {"closed by the window system",
         [](QMessageBox& box, auto&) { ASSERT_TRUE(windowtest::askToClose(box.winId())); }, 0},
        {"closed by the app", [](QMessageBox& box, auto&) { box.close(); }, std::nullopt},
        {"its window gone", [](QMessageBox&, auto& window) { window.reset(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window and presenter for each case, since one act destroys the window.
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        app::QtAlertPresenter alerts(window.get());
        // A list rather than one value, so that a question answered twice fails too.
        std::vector<int> answers;
        alerts.showQuestion("A question", "Yes or no?", "No", {"Yes"},
                            [&answers](int index) { answers.push_back(index); });
        // Turns null by itself if the box is destroyed, as may happen when its window goes; a
        // plain pointer would dangle in the checks below.
        QPointer<QMessageBox> box;
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return (box = shownBox("A question")) != nullptr; }, 10.0));
        c.act(*box, window);
        // Accepts both endings, a box destroyed and a box merely hidden.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !box || !box->isVisible(); }, 10.0));
        // Leaves time for a late or second answer before the list is judged.
        platform::runMainLoopFor(0.1);
        // In the other branch front() is evaluated only when the expectation fails, and then the
        // list has an element.
        if (c.answer)
            EXPECT_EQ(answers, std::vector<int>{*c.answer});
        else
            EXPECT_TRUE(answers.empty()) << answers.front();
        // Harmless when the box is already gone, as the pointer is then null. Otherwise it goes
        // while the list its callback writes to still exists.
        delete box.data();
    }
}

// Bool() yields false and true, so the test runs once as NoBrowser and once as Browser.
INSTANTIATE_TEST_SUITE_P(Browsers, RatePromptWindow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Browser" : "NoBrowser"; });

}  // namespace
