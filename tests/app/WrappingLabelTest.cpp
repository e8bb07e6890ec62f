// The wrapping label's least width for whole words, in a frame like the layer panel's weather
// line (a style sheet's padding around small text): at that width every line breaks between
// words; a point less and a word breaks inside.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "app/presentation/WrappingLabel.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Whether each line but the last of `label` at `width` ends where its text has a space or a
// line feed (QTextLayout leaves the space at the end of the line it ends).
bool breaksBetweenWords(const app::WrappingLabel& label, int width) {
    const std::vector<app::WrappingLabel::Line> lines = label.lines(width);
    const QString text = label.text();
    qsizetype at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (at < text.size() && text[at] == u'\n') ++at;
        at += lines[i].text.size();
        const bool last = i + 1 == lines.size();
        if (!last && at < text.size() && text[at] != u'\n' && !text[at - 1].isSpace() &&
            text[at - 1] != u'-')
            return false;
    }
    return true;
}

TEST(WrappingLabel, TheWidthForWholeWordsBreaksBetweenWordsOnly) {
    apptest::widgetsApp();
    app::WrappingLabel label;
    QFont font = label.font();
    font.setPixelSize(9);
    label.setFont(font);
    label.setStyleSheet(QStringLiteral("QLabel { padding: 1px 3px; border-radius: 4px; }"));
    label.ensurePolished();
    const QString texts[] = {
        QStringLiteral("Keine Wetterdaten für die gezeigte Zeit"),
        QStringLiteral("Нет данных о погоде на показанное время\nВеб-камеры недоступны"),
        QStringLiteral("Webbkameror otillgängliga: webbkameratjänsten svarar inte"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        label.setText(text);
        const int whole = label.widthForWholeWords(text);
        EXPECT_TRUE(breaksBetweenWords(label, whole));
        EXPECT_FALSE(breaksBetweenWords(label, whole - 1));
    }
}

// A hyphenated word may break after its hyphen: it asks for the width of its wider part only.
TEST(WrappingLabel, AHyphenatedWordCountsInItsParts) {
    apptest::widgetsApp();
    app::WrappingLabel label;
    const int parts = label.widthForWholeWords(QStringLiteral("Webcam-Dienst"));
    EXPECT_LT(parts, label.widthForWholeWords(QStringLiteral("WebcamDienst")));
    EXPECT_EQ(parts, label.widthForWholeWords(QStringLiteral("Webcam-")));
}

}  // namespace
