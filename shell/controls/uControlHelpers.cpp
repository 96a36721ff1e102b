#include "uControlHelpers.h"

#include <QAction>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>

namespace {

// Selects the edit's text as a browser's address bar does: the click that brings the focus selects
// it, and so does the first click into an edit that the program gave the focus with its text
// selected; a further click places the cursor.
class TSelectOnFocus : public QObject {
public:
    explicit TSelectOnFocus(QLineEdit& aEdit)
        : QObject(&aEdit) {}

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        auto* edit = qobject_cast<QLineEdit*>(aWatched);
        if (edit == nullptr) {
            return QObject::eventFilter(aWatched, aEvent);
        }
        switch (aEvent->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(aEvent)->reason();
            if (reason == Qt::OtherFocusReason) {
                // Once the edit has taken the focus in.
                QTimer::singleShot(0, edit, &QLineEdit::selectAll);
            }
            fClickSelects = reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason;
            break;
        }
        case QEvent::FocusOut:
        case QEvent::KeyPress:
            fClickSelects = false;
            break;
        case QEvent::MouseButtonRelease:
            // After the press has placed the cursor; a drag keeps what it selected.
            if (fClickSelects && static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton) {
                fClickSelects = false;
                if (!edit->hasSelectedText()) {
                    edit->selectAll();
                }
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    bool fClickSelects = false;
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
