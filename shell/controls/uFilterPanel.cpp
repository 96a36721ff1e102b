#include "uFilterPanel.h"

#include "uControlHelpers.h"
#include "uExceptions.h"
#include "uFilter.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Changes a widget's height by aDelta: its fixed height when a layout keeps it fixed, else its size.
void GrowHeight(QWidget& aWidget, int aDelta) {
    const int height = std::max(0, aWidget.height() + aDelta);
    if (aWidget.minimumHeight() == aWidget.maximumHeight()) {
        aWidget.setFixedHeight(height);
    } else {
        aWidget.resize(aWidget.width(), height);
    }
}

QBoxLayout& VerticalLayoutOf(QWidget& aParent) {
    if (auto* box = qobject_cast<QBoxLayout*>(aParent.layout())) {
        return *box;
    }
    if (aParent.layout() != nullptr) {
        throw Exception(QStringLiteral("A filter bar needs a parent whose layout stacks its widgets."));
    }
    auto* box = new QVBoxLayout(&aParent);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->setAlignment(Qt::AlignTop);
    return *box;
}

// Right after the layout's last widget, so a closing stretch stays last.
int IndexAfterLastWidget(const QBoxLayout& aLayout) {
    for (int i = aLayout.count() - 1; i >= 0; --i) {
        if (aLayout.itemAt(i)->widget() != nullptr) {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

TFilterPanel::TFilterPanel(QWidget* aParent, TFilterQuery* aFilterQuery, const QString& aCaption,
                           const QPixmap& aImage, TNotifyEvent aOnParentResized)
    : QFrame(aParent)
    , fFilterQuery(aFilterQuery)
    , fOnParentResized(std::move(aOnParentResized)) {
    setObjectName(QStringLiteral("FilterPanel"));
    setFixedHeight(cHeight);
    setFrameShape(QFrame::NoFrame);

    fButton = new QToolButton(this);
    fButton->setObjectName(QStringLiteral("btnClose"));
    fButton->setIcon(QIcon(aImage));
    fButton->setIconSize(aImage.size());
    fButton->setAutoRaise(true);
    fButton->setGeometry(2, 1, aImage.width() + 6, aImage.height() + 6);
    connect(fButton, &QToolButton::clicked, this, [this] { ButtonClick(); });

    fCaptionLabel = new QLabel(StripAccelChars(aCaption), this);
    fCaptionLabel->setObjectName(QStringLiteral("lblCaption"));
    fCaptionLabel->setTextFormat(Qt::PlainText);
    fCaptionLabel->adjustSize();
    fCaptionLabel->move(fButton->geometry().right() + 1 + 5, (cHeight - fCaptionLabel->height()) / 2);

    if (aParent != nullptr) {
        QBoxLayout& layout = VerticalLayoutOf(*aParent);
        layout.insertWidget(IndexAfterLastWidget(layout), this);
        GrowHeight(*aParent, cHeight);
    }
    if (fOnParentResized) {
        fOnParentResized(this);
    }
}

TFilterPanel::~TFilterPanel() {
    QWidget* parent = parentWidget();
    // A parent that is being destroyed has dropped its layout before it deletes its children.
    if (parent == nullptr || parent->layout() == nullptr) {
        return;
    }
    GrowHeight(*parent, -cHeight);
    if (fOnParentResized) {
        fOnParentResized(this);
    }
}

void TFilterPanel::ButtonClick() {
    // A second click before the owner has removed the bar finds the query gone.
    TFilterQuery* query = std::exchange(fFilterQuery, nullptr);
    if (query == nullptr) {
        return;
    }
    query->ParentFitler()->DeleteQuery(query);
    if (fOnClose) {
        fOnClose(this);
    }
}
