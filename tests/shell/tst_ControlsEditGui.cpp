// The edit with a grey suggestion text, driven by real focus changes and key presses off-screen.
#include "GuiTestSupport.h"
#include "uVExtEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace {

const QString kSuggestion = QStringLiteral("city name or zip");
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kBlack(0, 0, 0);

// A window with the edit and a second box to move the focus to.
class VExtEditGui : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&fWindow);
        fEdit = new TVExtEdit(&fWindow);
        fEdit->setObjectName(QStringLiteral("edtSearchLocations"));
        fOther = new QLineEdit(&fWindow);
        fOther->setObjectName(QStringLiteral("other"));
        layout->addWidget(fEdit);
        layout->addWidget(fOther);
        fWindow.show();
        fWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fWindow));
        fOther->setFocus();
        fEdit->SetSuggestionText(kSuggestion);
    }

    QColor TextColour() const { return fEdit->palette().color(QPalette::Text); }
    void Enter() {
        fEdit->setFocus();
        ASSERT_TRUE(fEdit->hasFocus());
    }
    void Leave() {
        fOther->setFocus();
        ASSERT_FALSE(fEdit->hasFocus());
    }

    QWidget fWindow;
    TVExtEdit* fEdit = nullptr;
    QLineEdit* fOther = nullptr;
};

} // namespace

TEST_F(VExtEditGui, FocusEmptiesTheSuggestionAndLeavingBlankPutsItBack) {
    // Setting the suggestion on an empty edit shows it at once, grey.
    EXPECT_EQ(fEdit->Text(), kSuggestion);
    EXPECT_EQ(TextColour(), kGrey);
    EXPECT_TRUE(fEdit->IsEmpty());
    SaveScreenshot(fWindow, QStringLiteral("VExtEdit-suggestion"));

    Enter();
    EXPECT_EQ(fEdit->Text(), QString());
    EXPECT_EQ(TextColour(), kBlack);
    EXPECT_TRUE(fEdit->IsEmpty());

    // Blanks only count as blank.
    QTest::keyClicks(fEdit, QStringLiteral("   "));
    Leave();
    EXPECT_EQ(fEdit->Text(), kSuggestion);
    EXPECT_EQ(TextColour(), kGrey);
    EXPECT_TRUE(fEdit->IsEmpty());

    Enter();
    QTest::keyClicks(fEdit, QStringLiteral("Boston"));
    EXPECT_EQ(TextColour(), kBlack);
    Leave();
    EXPECT_EQ(fEdit->Text(), QStringLiteral("Boston"));
    EXPECT_FALSE(fEdit->IsEmpty());
    SaveScreenshot(fWindow, QStringLiteral("VExtEdit-typed"));

    // Focus on an edit with text of its own leaves the text alone.
    Enter();
    EXPECT_EQ(fEdit->Text(), QStringLiteral("Boston"));
}

TEST_F(VExtEditGui, TextHoldingTheSuggestionStaysGreyAndFocusEmptiesIt) {
    Enter();
    QTest::keyClicks(fEdit, QStringLiteral("near ") + kSuggestion + QStringLiteral(" please"));
    EXPECT_EQ(TextColour(), kGrey);
    EXPECT_FALSE(fEdit->IsEmpty());
    Leave();
    EXPECT_EQ(TextColour(), kGrey);
    // The next focus takes it for the suggestion and empties the edit.
    Enter();
    EXPECT_EQ(fEdit->Text(), QString());
}

TEST_F(VExtEditGui, WritingTextAndRawText) {
    struct TCase {
        QString Value;
        bool Raw;
        QString Shown;
        bool Empty;
    };
    const TCase cases[] = {
        {QString(), false, kSuggestion, true},
        {QStringLiteral(" \t "), false, kSuggestion, true},
        {QStringLiteral(" x "), false, QStringLiteral(" x "), false},
        {QString(), true, QString(), true},
        {QStringLiteral("  "), true, QStringLiteral("  "), true},
        // The suggestion with blanks around it still counts as empty.
        {QStringLiteral("  ") + kSuggestion + QStringLiteral(" "), true,
         QStringLiteral("  ") + kSuggestion + " ", true},
    };
    for (const TCase& c : cases) {
        if (c.Raw) {
            fEdit->SetRawText(c.Value);
        } else {
            fEdit->SetText(c.Value);
        }
        EXPECT_EQ(fEdit->Text(), c.Shown) << c.Value.toStdString();
        EXPECT_EQ(fEdit->IsEmpty(), c.Empty) << c.Value.toStdString();
    }
}

TEST_F(VExtEditGui, BlankTextWrittenWhileTypingEmptiesTheEditAndTheSuggestionWaitsForLeaving) {
    Enter();
    // A blank value while the edit has the focus (a query saved with Enter, say) leaves it empty:
    // the suggestion would become part of what is typed next.
    for (const QString& blank : {QString(), QStringLiteral(" \t ")}) {
        QTest::keyClicks(fEdit, QStringLiteral("Boston"));
        fEdit->SetText(blank);
        EXPECT_EQ(fEdit->Text(), QString()) << blank.toStdString();
        EXPECT_TRUE(fEdit->IsEmpty());
    }
    QTest::keyClicks(fEdit, QStringLiteral("Reno"));
    EXPECT_EQ(fEdit->Text(), QStringLiteral("Reno"));
    EXPECT_FALSE(fEdit->IsEmpty());
    EXPECT_EQ(TextColour(), kBlack);
    // Text of its own still goes in as it is.
    fEdit->SetText(QStringLiteral(" x "));
    EXPECT_EQ(fEdit->Text(), QStringLiteral(" x "));
    fEdit->SetText(QString());
    Leave();
    EXPECT_EQ(fEdit->Text(), kSuggestion);
    EXPECT_EQ(TextColour(), kGrey);
}

TEST_F(VExtEditGui, TheSuggestionComingAndGoingIsNoChangeOfContent) {
    QSignalSpy content(fEdit, &TVExtEdit::ContentChanged);
    QSignalSpy text(fEdit, &QLineEdit::textChanged);
    // Counted from the start: the edit's own text changes, and its content.
    struct TStep {
        const char* What;
        std::function<void()> Do;
        int TextChanges;
        int ContentChanges;
    };
    const TStep steps[] = {
        {"entered: the suggestion goes", [this] { Enter(); }, 1, 0},
        {"left blank: it comes back", [this] { Leave(); }, 2, 0},
        {"entered again", [this] { Enter(); }, 3, 0},
        {"a letter typed", [this] { QTest::keyClicks(fEdit, QStringLiteral("B")); }, 4, 1},
        {"erased: blank again", [this] { QTest::keyClick(fEdit, Qt::Key_Backspace); }, 5, 2},
        {"blanks typed read as blank", [this] { QTest::keyClicks(fEdit, QStringLiteral("  ")); }, 7, 2},
        {"left: the suggestion is back", [this] { Leave(); }, 8, 2},
        {"blank written while out", [this] { fEdit->SetText(QString()); }, 8, 2},
        {"text written", [this] { fEdit->SetText(QStringLiteral("Reno")); }, 9, 3},
        {"the same text written again", [this] { fEdit->SetRawText(QStringLiteral("Reno")); }, 9, 3},
        {"the suggestion written raw", [this] { fEdit->SetRawText(kSuggestion); }, 10, 4},
    };
    for (const TStep& step : steps) {
        step.Do();
        EXPECT_EQ(text.count(), step.TextChanges) << step.What;
        EXPECT_EQ(content.count(), step.ContentChanges) << step.What;
    }
}

TEST_F(VExtEditGui, ChangingTheSuggestionRunsTheChangeEventAndRecolours) {
    QSignalSpy changes(fEdit, &QLineEdit::textChanged);
    fEdit->SetRawText(QStringLiteral("Reno"));
    ASSERT_EQ(changes.count(), 1);
    ASSERT_EQ(TextColour(), kBlack);

    // The text now holds the new suggestion: grey, and the change event runs although the text stayed.
    fEdit->SetSuggestionText(QStringLiteral("Reno"));
    EXPECT_EQ(fEdit->Text(), QStringLiteral("Reno"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(TextColour(), kGrey);
    EXPECT_TRUE(fEdit->IsEmpty());

    // A blank edit takes the new suggestion at once.
    fEdit->SetRawText(QString());
    fEdit->SetSuggestionText(QStringLiteral("Enter query text here"));
    EXPECT_EQ(fEdit->Text(), QStringLiteral("Enter query text here"));
    EXPECT_EQ(TextColour(), kGrey);
}

TEST_F(VExtEditGui, AnEmptySuggestionIsFoundNowhere) {
    fEdit->SetSuggestionText(QString());
    fEdit->SetRawText(QStringLiteral("text"));
    EXPECT_FALSE(fEdit->ShowsSuggestion());
    EXPECT_EQ(TextColour(), kBlack);
    Enter();
    EXPECT_EQ(fEdit->Text(), QStringLiteral("text"));
    fEdit->SetRawText(QString());
    EXPECT_TRUE(fEdit->IsEmpty());
    Leave();
    EXPECT_EQ(fEdit->Text(), QString());
}
