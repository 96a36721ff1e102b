#include "fShadow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kTileSize = 30;
constexpr double kOpacity = 128.0 / 255.0;

// A dark tile with a lighter dot, so the covered windows read as dimmed rather than blacked out.
QPixmap ShadowTile() {
    QPixmap tile(kTileSize, kTileSize);
    tile.fill(QColor(32, 32, 32));
    QPainter painter(&tile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 64, 64));
    painter.drawEllipse(QPoint(kTileSize / 2, kTileSize / 2), 2, 2);
    return tile;
}

} // namespace

// A tool window: it gets no task-bar entry of its own.
TformShadow::TformShadow(QWidget* aParent)
    : QWidget(aParent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("formShadow"));
    setWindowOpacity(kOpacity);
    setAttribute(Qt::WA_ShowWithoutActivating);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kTileSize, kTileSize);
    Image1->setPixmap(ShadowTile());
    Image1->hide();
}

void TformShadow::Execute() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
    show();
}

void TformShadow::Finish() {
    if (isVisible()) {
        close();
    }
}

void TformShadow::paintEvent(QPaintEvent*) {
    // Row by row from the top-left corner across the whole window.
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), Image1->pixmap());
}
