/*
 * The results map, in two parts. TMapPaintBox draws whatever TMap it is handed and turns mouse
 * moves, left-button releases and left double clicks into signals. TformMap connects those signals
 * and its toolbar actions to the current map. LoadMap builds a fresh TMap for each file, points
 * the map's callbacks (cursor, hint, map change, repaint) back at the widgets, and owns the map
 * while the paint box keeps only a raw pointer to it. RefreshResults pushes the campaign's results
 * onto the map under the search's lock and then the filter's lock. Execute either embeds the
 * dialog in a host widget or runs it modally under the parent it was created with.
 */
#include "fMap.h"

#include "uFilter.h"
#include "uSearch.h"
#include "uSearchServices.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The paint box's background, filled in before the map is drawn, so any area the map leaves
// uncovered shows this colour.
const QColor kSkyBlue(166, 202, 240);
}

TMapPaintBox::TMapPaintBox(QWidget* aParent)
    : QWidget(aParent) {
    setObjectName(QStringLiteral("pbMap"));
    // Without tracking, mouseMoveEvent would fire only while a button is held, and hover hints
    // could not follow the pointer.
    setMouseTracking(true);
    // A click gives the map the keyboard, so its zoom keys work inside the main window's tab.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette sky = palette();
    sky.setColor(QPalette::Window, kSkyBlue);
    setPalette(sky);
}

void TMapPaintBox::paintEvent(QPaintEvent*) {
    // Until the first LoadMap there is no map, so only the sky background shows.
    if (fMap != nullptr) {
        QPainter painter(this);
        fMap->Render(painter);
    }
}

void TMapPaintBox::mouseMoveEvent(QMouseEvent* aEvent) {
    emit MouseMoved(aEvent->position().toPoint());
}

void TMapPaintBox::mouseReleaseEvent(QMouseEvent* aEvent) {
    if (aEvent->button() == Qt::LeftButton) {
        emit Clicked();
    }
}

void TMapPaintBox::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    if (aEvent->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

TformMap::TformMap(const QString& aMapsFolder, QWidget* aParent)
    : QDialog(aParent)
    , fMapsFolder(aMapsFolder)
    , fOwner(aParent) {
    setObjectName(QStringLiteral("formMap"));
    setWindowTitle(QStringLiteral("Map overlay of results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbMap = new QToolBar(this);
    tbMap->setObjectName(QStringLiteral("tbMap"));
    tbMap->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMap->setIconSize(QSize(16, 16));
    actZoomIn = tbMap->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Zoom In"));
    actZoomIn->setObjectName(QStringLiteral("actZoomIn"));
    actZoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    actZoomOut = tbMap->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Zoom Out"));
    actZoomOut->setObjectName(QStringLiteral("actZoomOut"));
    actZoomOut->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    tbMap->addSeparator();
    actOK = tbMap->addAction(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
    actOK->setObjectName(QStringLiteral("actOK"));
    actClose = new QAction(QStringLiteral("Close"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // Close exists only to carry the Escape shortcut; it never appears on the toolbar.
    actClose->setVisible(false);
    addAction(actClose);
    for (QAction* action : {actZoomIn, actZoomOut, actClose}) {
        // The shortcuts work only while focus is inside this dialog, so an embedded map's
        // Ctrl+PageUp and Ctrl+PageDown do not clash with the main window's keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    layout->addWidget(tbMap);

    pbMap = new TMapPaintBox(this);
    layout->addWidget(pbMap, 1);
    // The hint is a child of the paint box, so the map pixel positions stored in fLastMouse place
    // it directly.
    lblHint = new QLabel(pbMap);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setAutoFillBackground(true);
    lblHint->setPalette(
        QPalette(palette().color(QPalette::ToolTipText), palette().color(QPalette::ToolTipBase)));
    QPalette hintPalette = lblHint->palette();
    hintPalette.setColor(QPalette::Window, palette().color(QPalette::ToolTipBase));
    hintPalette.setColor(QPalette::WindowText, palette().color(QPalette::ToolTipText));
    lblHint->setPalette(hintPalette);
    QFont bold = lblHint->font();
    bold.setBold(true);
    lblHint->setFont(bold);
    lblHint->setFrameShape(QFrame::Box);
    // Mouse moves over the hint belong to the map under it.
    lblHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblHint->hide();

    lblStatus = new QLabel(QStringLiteral("Tip: To \"Zoom In\" a location, just double click it."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(lblStatus);

    connect(pbMap, &TMapPaintBox::MouseMoved, this, &TformMap::MouseMoved);
    connect(pbMap, &TMapPaintBox::Clicked, this, [this] {
        // Toggling the selection changes LatestSelectedItem, and Zoom In's enabled state depends
        // on it, so the actions are updated right away.
        if (fCurrMap) {
            fCurrMap->ToggleSelect();
            UpdateActions();
        }
    });
    connect(pbMap, &TMapPaintBox::DoubleClicked, this, [this] {
        if (fCurrMap) {
            // A double click calls ZoomIn with no argument, while the toolbar action below passes
            // the latest selected item.
            fCurrMap->ZoomIn();
        }
    });
    connect(actZoomIn, &QAction::triggered, this, [this] {
        if (fCurrMap) {
            fCurrMap->ZoomIn(fCurrMap->LatestSelectedItem());
        }
    });
    connect(actZoomOut, &QAction::triggered, this, [this] {
        if (fCurrMap) {
            fCurrMap->ZoomOut();
        }
    });
    connect(actOK, &QAction::triggered, this, &QDialog::accept);
    connect(actClose, &QAction::triggered, this, &TformMap::reject);
    // No map is loaded yet, so both zoom actions start disabled.
    UpdateActions();
}

TformMap::~TformMap() = default;

void TformMap::reject() {
    // When embedded the dialog is not a window, so Escape and Close do nothing and the map stays
    // in its tab.
    if (isWindow()) {
        QDialog::reject();
    }
}

void TformMap::MouseMoved(const QPoint& aPos) {
    // Stored before the map reacts, because the map's OnHint callback calls ShowHint, which places
    // the label at this point.
    fLastMouse = aPos;
    if (fCurrMap) {
        fCurrMap->OnMouseMove(Qt::NoModifier, aPos.x(), aPos.y());
    }
}

void TformMap::ShowHint(const QString& aHint) {
    if (aHint.isEmpty()) {
        lblHint->hide();
        return;
    }
    // The text is padded with a space on each side and only replaced when it differs, so
    // adjustSize does not run on every mouse move over the same item.
    const QString text = QLatin1Char(' ') + aHint + QLatin1Char(' ');
    if (lblHint->text() != text) {
        lblHint->setText(text);
        lblHint->adjustSize();
    }
    // The hint sits 10 pixels right of the pointer and 10 pixels above it.
    lblHint->move(fLastMouse.x() + 10, fLastMouse.y() - 10);
    lblHint->show();
    lblHint->raise();
}

void TformMap::UpdateActions() {
    // Zoom In needs a sub-map for the latest selected item. Zoom Out needs the current map to name
    // a parent map.
    actZoomIn->setEnabled(fCurrMap && fCurrMap->SubMapExists(fCurrMap->LatestSelectedItem()));
    actZoomOut->setEnabled(fCurrMap && !fCurrMap->ParentMap().isEmpty());
}

void TformMap::LoadMap(const QString& aName) {
    // The new map is built on the side. If LoadFromFile raises, fCurrMap and the paint box still
    // point at the old map.
    auto map = std::make_unique<TMap>();
    map->SetFlagBitmap(GreenFlag());
    map->OnCursorChanged = [this](Qt::CursorShape aCursor) { pbMap->setCursor(aCursor); };
    map->OnHint = [this](const QString& aHint) { ShowHint(aHint); };
    map->OnMapChanged = [this](const QString& aMap) {
        // Runs inside the old map's handler: the new map is loaded once that handler has returned.
        QMetaObject::invokeMethod(
            this, [this, aMap] { LoadMap(aMap); }, Qt::QueuedConnection);
    };
    map->OnPaint = [this](TMap&) { pbMap->update(); };
    map->LoadFromFile(QDir(fMapsFolder).filePath(aName));
    lblHint->hide();
    // The paint box gets the new pointer before the move destroys the old map, so it never holds a
    // dangling one.
    pbMap->SetMap(map.get());
    fCurrMap = std::move(map);
    RefreshResults();
    UpdateActions();
    pbMap->update();
}

int TformMap::RefreshResults() {
    // With no campaign set, the map keeps whatever results it had.
    if (!fSearch) {
        return kNoResultsInterval;
    }
    int count = 0;
    {
        // The search's lock is taken before the filter's lock, the same order
        // TformTimeline::RefreshResults uses.
        const TVLock searchLock(fSearch->CriticalSection());
        const TVLock filterLock(fSearch->Filter().CriticalSection());
        const TFilter::TResults& results = fSearch->Filter().Results();
        count = static_cast<int>(results.size());
        if (fCurrMap) {
            fCurrMap->SetResults(results, fSearch->Services().Places);
        }
    }
    // For example, 250 results return 250, and 0 results return kNoResultsInterval (1000).
    return count > 0 ? count : kNoResultsInterval;
}

bool TformMap::Execute(TMapMode aMode, const std::shared_ptr<TSearch>& aSearch, QWidget* aParent) {
    // When already visible, nothing changes, not even the mode or the search.
    if (isVisible()) {
        return false;
    }
    fMode = aMode;
    fSearch = aSearch;
    if (aParent != nullptr) {
        // The Qt::Widget flags make the dialog a plain child. A borderless VBox layout is created
        // when the host has none.
        setParent(aParent, Qt::Widget);
        if (aParent->layout() == nullptr) {
            auto* hostLayout = new QVBoxLayout(aParent);
            hostLayout->setContentsMargins(0, 0, 0, 0);
        }
        aParent->layout()->addWidget(this);
        actOK->setVisible(false);
        show();
        LoadMap(kFirstMap);
        return true;
    }
    // Back in window mode, the dialog is reparented to the owner from the constructor with its
    // dialog window flags.
    setParent(fOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    actOK->setVisible(true);
    LoadMap(kFirstMap);
    resize(600, 357);
    // Modal. Only OK (accept) returns true; Escape or the close button reject.
    return exec() == QDialog::Accepted;
}
