#include "uControlHelpers.h"

#include <QAction>
#include <QStatusBar>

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
