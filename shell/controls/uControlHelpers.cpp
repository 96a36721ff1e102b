#include "uControlHelpers.h"

#include <QAction>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>

namespace {

class TSelectOnFocus : public QObject {
public:
    explicit TSelectOnFocus(QLineEdit& aEdit)
        : QObject(&aEdit) {}

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(aEvent)->reason();
            auto* edit = qobject_cast<QLineEdit*>(aWatched);
            if (edit != nullptr && (reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason)) {
                // After the click that gave the focus has placed the cursor.
                QTimer::singleShot(0, edit, &QLineEdit::selectAll);
            }
        }
        return QObject::eventFilter(aWatched, aEvent);
    }
};

} // namespace

void ShowStatusBarMessage(QStatusBar& aStatusBar, const QString& aMsg) {
    aStatusBar.showMessage(aMsg);
}

QAction* FindActionClientByCaption(const QList<QAction*>& aActions, const QStringList& aCaptions) {
    for (QAction* action : aActions) {
        if (action != nullptr && aCaptions.contains(QString(action->text()).remove(QLatin1Char('&')))) {
            return action;
        }
    }
    return nullptr;
}

QString StripAccelChars(const QString& aCaption) {
    QString result;
    result.reserve(aCaption.size());
    for (qsizetype i = 0; i < aCaption.size(); ++i) {
        if (aCaption[i] != QLatin1Char('&')) {
            result += aCaption[i];
        } else if (i + 1 < aCaption.size() && aCaption[i + 1] == QLatin1Char('&')) {
            result += QLatin1Char('&');
            ++i;
        }
    }
    return result;
}

void SelectTextOnFocus(QLineEdit& aEdit) {
    aEdit.installEventFilter(new TSelectOnFocus(aEdit));
}
