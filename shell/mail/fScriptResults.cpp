#include "fScriptResults.h"

#include "uTextUtils.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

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
    const bool place = !isVisible();
    if (place) {
        Place(aPositionAtCenter);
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
    if (place) {
        // Shown, the window knows its own frame where the desktop tells it at once.
        Place(aPositionAtCenter);
    }
    raise();
}

void TformScriptResults::Place(bool aAtCenter) {
    const QScreen* screen = parentWidget() != nullptr && parentWidget()->screen() != nullptr
                                ? parentWidget()->screen()
                                : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Placed by its frame, so the borders stay on the screen too. While the window's own frame is
    // not known yet (before it is first shown), the main window's borders are the nearest guess.
    QSize frame = frameGeometry().size();
    const QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (frame == size() && main != nullptr && main->isVisible()) {
        frame += main->frameGeometry().size() - main->size();
    }
    move(ScriptResultsFramePosition(area, frame, aAtCenter));
}

QPoint ScriptResultsFramePosition(const QRect& aArea, const QSize& aFrameSize, bool aAtCenter) {
    const int left = aAtCenter ? aArea.left() + (aArea.width() - aFrameSize.width()) / 2
                               : aArea.left() + aArea.width() - aFrameSize.width();
    const int top = aAtCenter ? aArea.top() + (aArea.height() - aFrameSize.height()) / 2 : aArea.top();
    // A frame larger than the area keeps its title bar on the screen.
    return {std::max(left, aArea.left()), std::max(top, aArea.top())};
}
