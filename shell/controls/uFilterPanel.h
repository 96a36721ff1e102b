// The bar that stands for one saved query of a results filter: a close button and the query's
// caption, stacked at the bottom of the filter box. Its close button deletes the query; the owner
// then removes the bar with deleteLater(), never inside the click itself.
#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;
class TFilterQuery;

class TFilterPanel : public QFrame {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* aSender)>;
    static constexpr int cHeight = 25;

    // Appends the bar to aParent's vertical layout (made when aParent has none), grows aParent by the
    // bar's height and calls aOnParentResized. aImage is the close button's picture.
    TFilterPanel(QWidget* aParent, TFilterQuery* aFilterQuery, const QString& aCaption, const QPixmap& aImage,
                 TNotifyEvent aOnParentResized);
    // Shrinks the parent by the bar's height and calls OnParentResized, unless the parent itself is
    // going (then there is nothing left to resize).
    ~TFilterPanel() override;

    // The query, until the close button has deleted it.
    TFilterQuery* FilterQuery() const { return fFilterQuery; }
    void SetOnClose(TNotifyEvent aEvent) { fOnClose = std::move(aEvent); }
    void SetOnParentResized(TNotifyEvent aEvent) { fOnParentResized = std::move(aEvent); }
    QToolButton* Button() const { return fButton; }
    QLabel* CaptionLabel() const { return fCaptionLabel; }

private:
    void ButtonClick();

    QToolButton* fButton = nullptr;
    QLabel* fCaptionLabel = nullptr;
    TNotifyEvent fOnClose;
    TFilterQuery* fFilterQuery = nullptr;
    TNotifyEvent fOnParentResized;
};
