// The search campaign wizard: three pages (keywords; locations and categories; options) for a new
// search or for the current one. It writes the same search fields the criteria pane writes.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCategories;
class TformChooseSearch;
class TformKeywordPatterns;
class TPlaces;
class TSearch;
class TSettings;
class TSitesListView;
struct TSearchServices;

// What the wizard reads: the reference data, the settings and the user's searches.
struct TSearchWizardServices {
    std::shared_ptr<const TSearchServices> SearchServices; // for the searches it creates
    const TPlaces* Places = nullptr;
    const TCategories* Categories = nullptr;
    TSettings* Settings = nullptr;
    std::function<std::vector<std::shared_ptr<TSearch>>()> AllSearches;
};

class TformSearchWizzard : public QDialog {
    Q_OBJECT
public:
    enum TPage : int { wpKeywords, wpLocations, wpOptions };
    static inline const QString kExitQuestion = QStringLiteral("Exit campaign wizard?");

    explicit TformSearchWizzard(TSearchWizardServices aServices, QWidget* aParent = nullptr);
    ~TformSearchWizzard() override;

    // With aSearch the wizard modifies it; without, it creates a new search (then in Search()).
    // True when the user finished.
    bool Execute(std::shared_ptr<TSearch> aSearch);
    const std::shared_ptr<TSearch>& Search() const { return fSearch; }

    void LoadFromSearch(TSearch& aSearch);
    void SaveToSearch(TSearch& aSearch);
    // aPage < 0: every page. The locations page needs a ticked location and a ticked category.
    bool ValidatePage(int aPage, bool aShowMessage);
    void ToggleNode(QTreeWidgetItem* aNode);
    void ResetTree(QTreeWidget& aTree);
    void CheckListedNodes(QTreeWidget& aTree, const std::vector<class TPlace*>& aList);
    // The 200 ms update of the buttons and boxes.
    void TimerTimer();

    void reject() override;

    // Windows the wizard opens (made on first use unless set).
    TformKeywordPatterns* KeywordPatterns();
    TformChooseSearch* ChooseSearch();

    QListWidget* lbSteps = nullptr;
    QTabWidget* pcPages = nullptr;
    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnFinish = nullptr;
    // Keywords page
    QLineEdit* edtName = nullptr;
    QToolButton* btnKeywordPatterns = nullptr;
    std::vector<QToolButton*> fKeywordButtons;
    QPlainTextEdit* memoKeywords = nullptr;
    QCheckBox* cbHasImage = nullptr;
    QCheckBox* cbOnlyTitles = nullptr;
    QCheckBox* cbOnlyCatListings = nullptr;
    // Locations and categories page
    QTreeWidget* tvLocations = nullptr;
    QLineEdit* edtSearchLocations = nullptr;
    QGroupBox* gbRange = nullptr;
    QSlider* tbRange = nullptr;
    QTreeWidget* tvCategories = nullptr;
    QPushButton* btnCopyFromSearch = nullptr;
    // Options page
    QSpinBox* sePages = nullptr;
    QCheckBox* cbFromDate = nullptr;
    QDateTimeEdit* dtFrom = nullptr;
    QCheckBox* cbToDate = nullptr;
    QDateTimeEdit* dtTo = nullptr;
    QCheckBox* cbLastDays = nullptr;
    QSpinBox* seLastDays = nullptr;
    TSitesListView* lvSites = nullptr;
    QCheckBox* cbSetupAlerts = nullptr;
    QCheckBox* cbStartSearch = nullptr;
    QCheckBox* cbClearOldResults = nullptr;
    QCheckBox* cbShowWizard = nullptr;
    QCheckBox* cbOmitIdentical = nullptr;
    QTimer* fTimer = nullptr;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    QWidget* BuildKeywordsPage();
    QWidget* BuildLocationsPage();
    QWidget* BuildOptionsPage();
    void FillTreesOnce();
    void RebuildSteps();
    void UpdateCatListingDependencies();
    void SearchLocations(const QString& aText);
    void UpdateRangeCaption();
    void CopyFromAnotherSearch();
    void UsePatterns();

    TSearchWizardServices fServices;
    std::shared_ptr<TSearch> fSearch;
    bool fSearchCreated = false;
    bool fFillSearchKeywordPatterns = false;
    bool fTreesFilled = false;
    TformKeywordPatterns* fPatterns = nullptr;
    TformChooseSearch* fChooseSearch = nullptr;
};
