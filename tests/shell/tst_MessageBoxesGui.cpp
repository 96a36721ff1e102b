// The hooks' Yes/No questions, answered through their real message boxes off-screen: Enter, the key
// pressed without reading, says Yes to an ordinary question and No to one whose Yes can lose data or
// let two copies use one folder; a click answers either as clicked.
#include "GuiTestSupport.h"
#include "uShellUiHooks.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

TEST(MessageBoxesGui, EnterAnswersYesOnlyWhereYesIsSafe) {
    TShellUiHooks hooks;
    struct TCase {
        const char* Name;
        std::function<bool(const QString&)> Ask;
        std::function<void(QMessageBox&)> Answer;
        QMessageBox::StandardButton Default; // the button Enter presses
        bool Yes;
    };
    const auto enter = [](QMessageBox& aBox) { QTest::keyClick(&aBox, Qt::Key_Return); };
    const auto click = [](QMessageBox::StandardButton aButton) {
        return [aButton](QMessageBox& aBox) { aBox.button(aButton)->click(); };
    };
    const auto ordinary = [&hooks](const QString& aText) { return hooks.Confirm(aText); };
    const auto risky = [&hooks](const QString& aText) { return hooks.ConfirmDefaultNo(aText); };
    const TCase cases[] = {
        {"an ordinary question, Enter", ordinary, enter, QMessageBox::Yes, true},
        {"an ordinary question, No clicked", ordinary, click(QMessageBox::No), QMessageBox::Yes, false},
        {"a risky question, Enter", risky, enter, QMessageBox::No, false},
        {"a risky question, Yes clicked", risky, click(QMessageBox::Yes), QMessageBox::No, true},
        {"a risky question, No clicked", risky, click(QMessageBox::No), QMessageBox::No, false},
    };
    for (const TCase& c : cases) {
        QStringList defaults;
        TModalAnswerer answerer([&](QWidget& aDialog) {
            auto* box = qobject_cast<QMessageBox*>(&aDialog);
            if (box == nullptr) {
                ADD_FAILURE() << c.Name << ": another window opened";
                aDialog.close();
                return;
            }
            // The button that is the default once the box shows.
            for (QAbstractButton* button : box->buttons()) {
                auto* push = qobject_cast<QPushButton*>(button);
                if (push != nullptr && push->isDefault()) {
                    defaults << QString::number(box->standardButton(push));
                }
            }
            c.Answer(*box);
        });
        EXPECT_EQ(c.Ask(QStringLiteral("Delete everything?")), c.Yes) << c.Name;
        EXPECT_EQ(answerer.Answered(), 1) << c.Name;
        EXPECT_EQ(defaults, QStringList{QString::number(c.Default)}) << c.Name;
    }
}

// Hooks made from these that answer the questions themselves (as the window tests' do) answer the
// questions whose default is No too: no box opens behind their back.
TEST(MessageBoxesGui, HooksThatAnswerQuestionsThemselvesAnswerEveryQuestion) {
    class TAnsweringHooks : public TShellUiHooks {
    public:
        bool Confirm(const QString& aText) override {
            Asked << aText;
            return true;
        }
        QStringList Asked;
    };
    TAnsweringHooks hooks;
    int boxes = 0;
    TModalAnswerer answerer([&boxes](QWidget& aDialog) {
        ++boxes;
        aDialog.close();
    });
    EXPECT_TRUE(hooks.ConfirmDefaultNo(QStringLiteral("Delete everything?")));
    EXPECT_EQ(hooks.Asked, QStringList{QStringLiteral("Delete everything?")});
    EXPECT_EQ(boxes, 0);
}
