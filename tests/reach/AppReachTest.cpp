// What the built app holds: the entry points of the user's path must be linked into nubiglobe.
// The app is compiled with a section per function and linked with --gc-sections, so a function
// that no caller in the app reaches is left out, even when other functions of its file are
// called. A part that is built and tested on its own but that nothing in the app calls is
// therefore missing from the executable. The symbols are read with nm from the linked app.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The demangled names of the symbols nubiglobe defines, one a line.
const std::string& appSymbols() {
    static const std::string symbols = [] {
        const std::string exe = environment("NUBIGLOBE_EXE");
        std::string out;
        if (exe.empty()) return out;
        FILE* pipe = popen(("nm -C --defined-only '" + exe + "' 2>/dev/null").c_str(), "r");
        if (!pipe) return out;
        char buffer[1 << 16];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
        return out;
    }();
    return symbols;
}

bool appDefines(const std::string& text) { return appSymbols().find(text) != std::string::npos; }

// The screen classes the registration makes, by the sources that register them.
std::set<std::string> registeredScreens() {
    std::set<std::string> classes;
    const std::string source = environment("NUBI_SOURCE_DIR");
    const std::regex made(R"(std::make_unique<(\w+)>)");
    for (const char* file : {"screens/ScreenRegistration.cpp", "screens/PanelScreens.cpp",
                             "screens/settings/SettingsScreens.cpp"}) {
        std::ifstream in(source + "/" + file);
        EXPECT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        for (auto it = std::sregex_iterator(body.begin(), body.end(), made);
             it != std::sregex_iterator(); ++it)
            classes.insert((*it)[1]);
    }
    return classes;
}

}  // namespace

TEST(AppReach, TheAppIsReadable) {
    ASSERT_FALSE(environment("NUBIGLOBE_EXE").empty()) << "NUBIGLOBE_EXE is not set";
    ASSERT_GT(appSymbols().size(), 100000u) << "nm could not read " << environment("NUBIGLOBE_EXE");
    EXPECT_TRUE(appDefines("main"));
    // The root's retry pause is read only by tests: with the unreached functions collected, it
    // is not in the app although the rest of its file is. Without the collection every check
    // below would pass for any function of a linked file.
    EXPECT_TRUE(appDefines("app::NubiglobeViewController::NubiglobeViewController("));
    EXPECT_FALSE(appDefines("app::NubiglobeViewController::observationRetrySeconds("))
        << "nubiglobe is not linked with --gc-sections";
}

// Each entry: what the user meets, and a symbol that only a caller in the app brings in.
TEST(AppReach, TheUsersPathIsLinked) {
    struct Entry {
        const char* what;
        const char* symbol;
    } entries[] = {
        // The gesture host asks the overlay for hits, so only its making shows that the globe
        // view has one.
        {"the favourite labels made by the globe view",
         "app::HVCityLabelOverlay::HVCityLabelOverlay("},
        {"the favourite labels drawn over the globe", "app::HVCityLabelOverlay::paintEvent("},
        {"the labels' clicks matched against what is drawn",
         "app::HVCityLabelOverlay::poiForPoint("},
        // Made by the globe view for the engine: the making, not the class, shows that the
        // labels are measured with it.
        {"the labels measured in the system font",
         "std::_Sp_counted_ptr_inplace<streaming::QtTextMeasurer"},
        {"the rate prompt's question", "app::NubiglobeAppDelegate::presentRatePrompt("},
        {"the rate prompt's answers", "app::RatePrompt::answer("},
        {"the app's alerts shown in its window", "platform::AlertPresenter::setShared("},
        {"the webcam directory client", "streaming::WebCamsTravel::"},
        {"the screens' registration", "screens::registerScreens(app::Storyboard&)"},
    };
    for (const Entry& e : entries) EXPECT_TRUE(appDefines(e.symbol)) << e.what << ": " << e.symbol;
}

// The software GL's X11 loader binds XGetGeometry as the process's first definition: the app's
// own, which gives a window that is gone an empty size, must be exported ahead of libX11's
// (tests/window/GoneWindowGeometryWindowTest.cpp shows what it gives).
TEST(AppReach, TheAppExportsItsWindowGeometry) {
    const std::string exe = environment("NUBIGLOBE_EXE");
    ASSERT_FALSE(exe.empty()) << "NUBIGLOBE_EXE is not set";
    FILE* pipe = popen(("nm -D --defined-only '" + exe + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string exported;
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) exported.append(buffer, n);
    pclose(pipe);
    EXPECT_TRUE(std::regex_search(exported, std::regex(R"(\bT XGetGeometry\n)")))
        << "nubiglobe does not export its XGetGeometry";
}

TEST(AppReach, EveryRegisteredScreenIsLinked) {
    const std::set<std::string> screens = registeredScreens();
    EXPECT_GE(screens.size(), 20u);
    for (const std::string& screen : screens)
        EXPECT_TRUE(appDefines("::" + screen + "::" + screen + "(")) << screen;
}
