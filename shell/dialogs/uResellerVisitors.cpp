/*
 * Applies the reseller adaptations. The list holds one TResellerVisitorId5 when enabled and none
 * otherwise, and each form given is handed to every visitor in the list in turn.
 */
#include "uResellerVisitors.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

namespace {
const QString kChangeNotificationEmail = QStringLiteral("Change email used for notifications");

// Taken by value so the mnemonic ampersands can be removed before comparing. For example, "Change
// &email used for notifications" matches too.
bool IsChangeNotificationEmail(QString aText) {
    return aText.remove(QLatin1Char('&')) == kChangeNotificationEmail;
}
} // namespace

void TResellerVisitorId5::VisitForm(QWidget& aForm) {
    // Only the alerts window carries the item; elsewhere nothing matches.
    for (QAction* action : aForm.findChildren<QAction*>()) {
        if (IsChangeNotificationEmail(action->text())) {
            action->setVisible(false);
        }
    }
    // Buttons are searched as well as actions, so the item is hidden whichever kind carries the
    // text.
    for (QAbstractButton* button : aForm.findChildren<QAbstractButton*>()) {
        if (IsChangeNotificationEmail(button->text())) {
            button->setVisible(false);
        }
    }
}

TResellerVisitors::TResellerVisitors(bool aEnabled) {
    if (aEnabled) {
        fVisitors.push_back(std::make_unique<TResellerVisitorId5>());
    }
}

void TResellerVisitors::VisitForm(QWidget& aForm) const {
    for (const auto& visitor : fVisitors) {
        visitor->VisitForm(aForm);
    }
}
