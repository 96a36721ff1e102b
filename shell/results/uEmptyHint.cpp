/*
 * Lays a centred, word-wrapped label over a widget while a supplied test reports it empty, and
 * keeps the label sized to that widget. The constructor filters the area's events so that resizing
 * or showing it triggers Refresh. ForView supplies a test on a view's model and hooks the model's
 * row, reset and layout signals to Refresh. Mouse events pass through the label to the area
 * beneath.
 */
#include "uEmptyHint.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>

TEmptyHint::TEmptyHint(QWidget* aArea, const QString& aText, std::function<bool()> aIsEmpty)
    : QLabel(aText, aArea)
    , fArea(aArea)
    , fIsEmpty(std::move(aIsEmpty)) {
    setObjectName(QStringLiteral("lblEmptyHint"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("color: #5b6b84; background: transparent;"));
    setContentsMargins(24, 12, 24, 12);
    aArea->installEventFilter(this);
    // Sets the first size and visibility before any event arrives.
    Refresh();
}

TEmptyHint* TEmptyHint::ForView(QAbstractItemView* aView, const QString& aText) {
    // Counts only top-level rows, since rowCount gets the default parent. A view with no model
    // counts as empty.
    auto* hint = new TEmptyHint(aView->viewport(), aText, [aView] {
        return aView->model() == nullptr || aView->model()->rowCount() == 0;
    });
    hint->setObjectName(aView->objectName() + QStringLiteral("EmptyHint"));
    // Only the model present now is connected. The test still reads the view's current model at
    // each Refresh, but a later model's signals trigger nothing.
    if (QAbstractItemModel* model = aView->model()) {
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(model, signal, hint, &TEmptyHint::Refresh);
        }
        connect(model, &QAbstractItemModel::modelReset, hint, &TEmptyHint::Refresh);
        connect(model, &QAbstractItemModel::layoutChanged, hint, &TEmptyHint::Refresh);
    }
    return hint;
}

void TEmptyHint::Refresh() {
    setGeometry(fArea->rect());
    // An empty std::function keeps the hint hidden.
    setVisible(fIsEmpty && fIsEmpty());
    if (isVisible()) {
        // Keeps the hint above sibling widgets created after it in the same area.
        raise();
    }
}

bool TEmptyHint::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fArea && (aEvent->type() == QEvent::Resize || aEvent->type() == QEvent::Show)) {
        Refresh();
    }
    // Never consumes the event, so the area still handles its own Resize and Show.
    return QLabel::eventFilter(aWatched, aEvent);
}
