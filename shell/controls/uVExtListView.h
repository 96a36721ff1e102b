// A report list (rows of items under captioned columns) that tells its owner when the user begins,
// goes on with and ends resizing a column. The header does not resize live: while the user drags,
// a line follows the pointer, and the column takes its new width once, at the end.
#pragma once

#include <QHeaderView>
#include <QStandardItem>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class TVExtListView;

// (sender, column index or -1, width or -1)
using TLVColumnResizeEvent = std::function<void(QObject* aSender, int aColumnIndex, int aColumnWidth)>;

// What the header reports about a drag of a column's divider.
enum class THeaderNotifyCode { BeginTrack, EndTrack, Track };

struct THeaderNotification {
    THeaderNotifyCode Code = THeaderNotifyCode::Track;
    int Item = -1;            // the header item being resized
    std::optional<int> Width; // only when the notification carries a width
};

// An item of a list built from items, with a shared companion object beside its plain data.
class TVExtListItem : public QStandardItem {
public:
    explicit TVExtListItem(const QString& aText = QString(), std::shared_ptr<void> aIntfData = nullptr);

    const std::shared_ptr<void>& IntfData() const { return fIntfData; }
    QStandardItem* clone() const override;

private:
    std::shared_ptr<void> fIntfData;
};

// The header of TVExtListView: a divider drag moves a line and resizes the column once, at the end.
class TVExtHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TVExtHeaderView(TVExtListView& aList);

    // The section whose divider lies under aPosition (header coordinates), or -1.
    int SectionHandleAt(int aPosition) const;
    // The section being resized by a drag, or -1.
    int TrackedSection() const { return fTracked; }

protected:
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;

private:
    int TrackWidthAt(int aPosition) const;
    void PlaceLine();

    TVExtListView& fList;
    QFrame* fLine = nullptr;
    int fTracked = -1;
    int fStartPosition = 0;
    int fStartWidth = 0;
    int fTrackWidth = 0;
};

class TVExtListView : public QTreeView {
    Q_OBJECT
public:
    explicit TVExtListView(QWidget* aParent = nullptr);

    const TLVColumnResizeEvent& OnBeginColumnResize() const { return fBeginColumnResizeEvent; }
    void SetOnBeginColumnResize(TLVColumnResizeEvent aEvent) { fBeginColumnResizeEvent = std::move(aEvent); }
    const TLVColumnResizeEvent& OnEndColumnResize() const { return fEndColumnResizeEvent; }
    void SetOnEndColumnResize(TLVColumnResizeEvent aEvent) { fEndColumnResizeEvent = std::move(aEvent); }
    const TLVColumnResizeEvent& OnColumnResize() const { return fColumnResizeEvent; }
    void SetOnColumnResize(TLVColumnResizeEvent aEvent) { fColumnResizeEvent = std::move(aEvent); }

    TVExtHeaderView* ExtHeader() const { return fHeader; }

    // Handles one notification of the header: the width is -1 when it carries none; the column is
    // the notified one when its caption is the header item's text (read up to 256 characters), else
    // the first column with that caption, else -1.
    void HeaderNotify(const THeaderNotification& aNotification);

    int ColumnCount() const;
    // The caption of a column; empty outside the columns.
    QString ColumnCaption(int aColumn) const;
    // The first column whose caption equals aCaption ignoring case, or -1.
    int ColumnByCaption(const QString& aCaption) const;

protected:
    virtual void DoBeginColumnResize(int aColumnIndex, int aColumnWidth);
    virtual void DoEndColumnResize(int aColumnIndex, int aColumnWidth);
    virtual void DoColumnResize(int aColumnIndex, int aColumnWidth);

private:
    TVExtHeaderView* fHeader = nullptr;
    TLVColumnResizeEvent fBeginColumnResizeEvent;
    TLVColumnResizeEvent fEndColumnResizeEvent;
    TLVColumnResizeEvent fColumnResizeEvent;
};

// The results list's column with that caption ignoring case, or -1.
int GetListViewColumnByCaption(const TVExtListView& aList, const QString& aCaption);
