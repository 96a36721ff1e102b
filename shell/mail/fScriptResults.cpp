#include "fScriptResults.h"

#include "uTextUtils.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TformScriptResults::TformScriptResults(QWidget* aParent)
    : QDialog(aParent, Qt::Tool) {
    setObjectName(QStringLiteral("formScriptResults"));
    setWindowTitle(QStringLiteral("Auto-run script results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lvScriptResults = new QTreeWidget(this);
    lvScriptResults->setObjectName(QStringLiteral("lvScriptResults"));
    lvScriptResults->setRootIsDecorated(false);
    lvScriptResults->setUniformRowHeights(true);
    lvScriptResults->setHeaderLabels({QStringLiteral("Script name"), QStringLiteral("Result")});
    lvScriptResults->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    lvScriptResults->header()->setStretchLastSection(false);
    lvScriptResults->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvScriptResults->setColumnWidth(1, 90);
    layout->addWidget(lvScriptResults);
    resize(273, 165);
}

void TformScriptResults::Execute(const QStringList& aResults, bool aPositionAtCenter) {
    if (!isVisible()) {
        const QScreen* screen = parentWidget() != nullptr && parentWidget()->screen() != nullptr
                                    ? parentWidget()->screen()
                                    : QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        if (aPositionAtCenter) {
            move(area.center() - QPoint(width() / 2, height() / 2));
        } else {
            move(area.left() + area.width() - width(), area.top());
        }
    }
    lvScriptResults->clear();
    for (const QString& line : aResults) {
        const int equals = static_cast<int>(line.indexOf(QLatin1Char('=')));
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        // An error's message spans lines: the row shows it on one, the tip whole.
        auto* item = new QTreeWidgetItem(
            lvScriptResults, {equals < 0 ? line : line.left(equals), RemoveLineBreaks(value).simplified()});
        item->setToolTip(1, value);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    show();
    raise();
}
