// "Import external email addresses": pasted addresses become "dummy" results of a campaign, so
// they can be answered like ads.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class ISearchResultsView;
class QPlainTextEdit;
class QPushButton;
class TSearch;

class TformImportEmailAddresses : public QDialog {
    Q_OBJECT
public:
    explicit TformImportEmailAddresses(QWidget* aParent = nullptr);

    // aView: the main window's results view, which shows the new rows; aRepaint: repaints it.
    void Execute(TSearch& aSearch, std::shared_ptr<ISearchResultsView> aView, std::function<void()> aRepaint);
    void Open(TSearch& aSearch, std::shared_ptr<ISearchResultsView> aView, std::function<void()> aRepaint);
    // "Import emails as "dummy" posts": the number of results added.
    int ImportEmails();

    QPlainTextEdit* memoEmails = nullptr;
    QPushButton* btnImportEmails = nullptr;

private:
    TSearch* fSearch = nullptr;
    std::shared_ptr<ISearchResultsView> fView;
    std::function<void()> fRepaint;
};
