#include "uCriteriaPanels.h"

#include "uAdTextUtils.h"
#include "uBaseSiteSearch.h"
#include "uCriteriaSection.h"
#include "uFastBaloonHints.h"
#include "uLocationsTree.h"
#include "uLogger.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSearchOptions.h"
#include "uSearchOptionsGrid.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSiteOptionsTable.h"
#include "uSitesList.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"
#include "uVExtEdit.h"
#include "uZipCodes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString kUntitled = QStringLiteral("(Untitled)");
const QString kHeaderCaption = QStringLiteral("   Search settings");
const QString kRangeCaption = QStringLiteral("Include places in the range of %1 miles");
const QString kIgnoredSuffix = QStringLiteral(" results will be ignored due to deletion");
const QString kBrowsingNotice = QStringLiteral(
    "Your keywords won't be used for searching because you are browsing the categries directly.");
const QString kPagesError = QStringLiteral("The page count must be between 1 and 25.");
const QString kFromAfterTo =
    QStringLiteral("The \"From Date\" value can not be after the \"To Date\" value. Please fix it.");
const QString kFromInFuture =
    QStringLiteral("The \"From Date\" value can not be in the future. Please fix it.");
const QString kToBeforeFrom =
    QStringLiteral("The \"To Date\" value can not be before the \"From Date\" value. Please fix it.");
const QString kHasImageQuestion =
    QStringLiteral("Searching posts with images only works only on Craigslist. For other websites check the "
                   "\"More Options\" section.\r\n\r\nAre you sure you want to do it?");
const QString kOnlyTitlesQuestion = QStringLiteral(
    "Searching only posting titles will narrow the result set. \r\n\r\nWorks only on Craigslist. For "
    "other websites check the \"More Options\" section.\r\n\r\nAre you sure you want to do it?");
const QString kBrowseQuestion = QStringLiteral(
    "Using the \"Raw category search\" option you will download all the posts from the selected "
    "categories and your keywords or the settings from \"More Options\" will NOT be applied. "
    "\r\n\r\nWorks only on Craigslist.\r\n\r\nDo you want to continue?");
const QString kKeywordsHelp = QStringLiteral(
    "How to write keywords:\n"
    "1. Phrases: put words in quotation marks to find them together, e.g. \"mountain bike\".\n"
    "2. Excluding: put a minus sign before a term to leave out ads that hold it, e.g. bike -kids.\n"
    "3. OR: separate alternatives with the pipe character, e.g. honda | toyota.\n"
    "4. Groups: put terms in parentheses to combine them, e.g. (red | blue) car.\n"
    "5. Wildcards: at least two characters followed by a star, nothing after the star, e.g. moto*.");
const QString kBrowseHelp = QStringLiteral(
    "\"Raw category search\" is when the program browses the categories you have selected directly - without "
    "using the Craigslist keyword search or other Craigslist search settings. This results in getting posts "
    "faster when they are posted, but you can't use the various Craigslist search settings (e.g. keywords, "
    "age/price range, etc.).");
const QString kNoOptionsNote =
    QStringLiteral("The options offered here depend on the selected websites and categories. Tick a website "
                   "and a category to see the options it understands.");
constexpr int kZipRowsBeforeMore = 101;
constexpr int kExpandedWidth = 317;
constexpr int kCollapsedWidth = 34;
constexpr int kKeywordsPanelSmall = 285;
constexpr int kKeywordsPanelLarge = 400;

QDate Today() {
    return QDate::currentDate();
}

// The selection rebuilt with " | " between its words: "honda toyota" gives "honda | toyota". Of a run
// of blanks one stays, so "a  b" gives "a | b".
QString OrOfSelection(const QString& aSelection) {
    const QString trimmed = aSelection.trimmed();
    QString result;
    bool pendingBlank = false;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char(' ')) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank) {
            result += QStringLiteral(" | ");
            pendingBlank = false;
        }
        result += c;
    }
    return result;
}

QToolButton* MakeToolButton(const QString& aName, const QString& aText, const QString& aHint,
                            QWidget* aParent) {
    auto* button = new QToolButton(aParent);
    button->setObjectName(aName);
    button->setText(aText);
    button->setToolTip(aHint);
    button->setAutoRaise(false);
    return button;
}

QCheckBox* MakeCheckBox(const QString& aName, const QString& aText, QWidget* aParent) {
    auto* box = new QCheckBox(aText, aParent);
    box->setObjectName(aName);
    return box;
}

QSpinBox* MakeSpinBox(const QString& aName, int aMinimum, int aMaximum, QWidget* aParent) {
    auto* box = new QSpinBox(aParent);
    box->setObjectName(aName);
    box->setRange(aMinimum, aMaximum);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return box;
}

QDateTimeEdit* MakeDatePicker(const QString& aName, QWidget* aParent) {
    auto* picker = new QDateTimeEdit(QDateTime::currentDateTime(), aParent);
    picker->setObjectName(aName);
    picker->setCalendarPopup(true);
    // The date is what the user picks; the time of day it holds goes along unseen.
    picker->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    // Narrower than its text would like, so the pane keeps its width.
    picker->setMinimumWidth(110);
    picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return picker;
}

// The keywords box: Ctrl+A selects everything; entering and leaving it queue the panel's resize.
class TKeywordsFocusFilter : public QObject {
public:
    TKeywordsFocusFilter(QPlainTextEdit* aBox, TCriteriaPanels& aPanels)
        : QObject(aBox)
        , fBox(aBox)
        , fPanels(aPanels) {
        aBox->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aWatched != fBox) {
            return false;
        }
        if (aEvent->type() == QEvent::FocusIn || aEvent->type() == QEvent::FocusOut) {
            const bool entering = aEvent->type() == QEvent::FocusIn;
            QPointer<QPlainTextEdit> box(fBox);
            TCriteriaPanels* panels = &fPanels;
            QPointer<TCriteriaPanels> guard(panels);
            Synch().SynchronizeNonBlocking(
                entering ? QStringLiteral("TformMain.edtKeywordsEnter")
                         : QStringLiteral("TformMain.edtKeywordsExit"),
                [box, guard, entering](const QString&) {
                    if (guard && box) {
                        guard->AdjustKeywordsPanel(entering ? static_cast<int>(box->toPlainText().size())
                                                            : 0);
                    }
                },
                QString(), 500, false, true, false, false);
        }
        return false;
    }

private:
    QPlainTextEdit* fBox;
    TCriteriaPanels& fPanels;
};

} // namespace

TCriteriaServices TCriteriaServices::FromSession(TSession& aSession, TFastBaloonHints* aHints) {
    TCriteriaServices services;
    services.Places = aSession.Places();
    services.Categories = aSession.Categories();
    services.ZIPCodes = aSession.ZIPCodes();
    services.SearchOptions = aSession.SearchOptions();
    services.Settings = &aSession.Settings();
    services.Hints = aHints;
    services.Reload = [&aSession, aHints] { return FromSession(aSession, aHints); };
    return services;
}

// ---------------------------------------------------------------------------------------------
// Building the pane

TCriteriaPanels::TCriteriaPanels(TCriteriaServices aServices, QWidget* aParent)
    : QWidget(aParent)
    , fServices(aServices) {
    setObjectName(QStringLiteral("pnlCriteria"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    BuildHeader();
    layout->addWidget(fPnlHeader);
    layout->addWidget(fPnlReadOnly);
    layout->addWidget(fPnlIgnored);

    auto* middle = new QWidget(this);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    fShortcutStrip = new QTabBar(middle);
    fShortcutStrip->setObjectName(QStringLiteral("tsCriteriaShortcuts"));
    fShortcutStrip->setShape(QTabBar::RoundedWest);
    for (const char* caption : {" Keywords ", " Locations ", " Categories ", " More Options ", " Misc "}) {
        fShortcutStrip->addTab(QString::fromLatin1(caption));
    }
    fShortcutStrip->setCurrentIndex(-1);
    fShortcutStrip->hide();
    connect(fShortcutStrip, &QTabBar::tabBarClicked, this, [this](int aIndex) {
        fShortcutStrip->setCurrentIndex(aIndex);
        OnCriteriaHideShow();
    });
    middleLayout->addWidget(fShortcutStrip, 0, Qt::AlignTop);

    fScroll = new QScrollArea(middle);
    fScroll->setObjectName(QStringLiteral("cpgCriteria"));
    fScroll->setWidgetResizable(true);
    fScroll->setFrameShape(QFrame::NoFrame);
    fScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fGroupHost = new QWidget(fScroll);
    auto* groupLayout = new QVBoxLayout(fGroupHost);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->setSpacing(3);
    fScroll->setWidget(fGroupHost);
    middleLayout->addWidget(fScroll, 1);
    layout->addWidget(middle, 1);

    BuildKeywordsSection();
    BuildLocationsSection();
    BuildCategoriesSection();
    BuildMoreOptionsSection();
    BuildMiscSection();
    BuildWebsitesSection();
    groupLayout->addStretch(1);
    for (auto& [id, section] : fSections) {
        const TSectionId sectionId = id;
        connect(section, &TCriteriaSection::Expanded, this,
                [this, sectionId] { SectionExpanded(sectionId); });
    }
    // At start only the keywords and the sites are open, as the accordion leaves them.
    for (auto& [id, section] : fSections) {
        section->SetExpanded(id == csKeywords || id == csWebsites);
    }

    BuildFooter();
    layout->addWidget(fPnlFooter);

    fActClearAllFields = new QAction(QStringLiteral("Clear all fields"), this);
    fActClearAllFields->setObjectName(QStringLiteral("actClearAllFields"));
    connect(fActClearAllFields, &QAction::triggered, this, [this] { ClearAllFields(); });

    fTimerFillSearch = new QTimer(this);
    fTimerFillSearch->setObjectName(QStringLiteral("TimerFillSearch"));
    fTimerFillSearch->setInterval(300);
    connect(fTimerFillSearch, &QTimer::timeout, this, [this] { TimerFillSearchTimer(); });
    fTimerFillSearch->start();

    LoadReferenceData();
    fLvSites->Fill(nullptr);
    // Tall enough for every site, so only the pane scrolls.
    fLvSites->setFixedHeight(fLvSites->sizeHintForRow(0) * fLvSites->count() + 2 * fLvSites->frameWidth() +
                             4);
    SetSearch(nullptr);
    setMinimumWidth(kCollapsedWidth);
    resize(kExpandedWidth, 700);
}

TCriteriaPanels::~TCriteriaPanels() {
    // The search's container must not call back into a pane that is gone.
    if (const TSearchPtr search = fSearchRef.lock()) {
        const TVLock lock(search->CriticalSection());
        search->PropertyContainer().SetValueListEditor(nullptr);
        search->PropertyContainer().SetOnFillWithProperties(nullptr);
    }
}

void TCriteriaPanels::BuildHeader() {
    fPnlHeader = new QFrame(this);
    fPnlHeader->setObjectName(QStringLiteral("pnlCriteriaHeader"));
    fPnlHeader->setFrameShape(QFrame::StyledPanel);
    fPnlHeader->setStyleSheet(QStringLiteral(
        "QFrame#pnlCriteriaHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b84b1,"
        " stop:1 #3d6591); border: 1px solid #2f5279; }"
        "QLabel { color: white; font-weight: bold; }"));
    auto* layout = new QHBoxLayout(fPnlHeader);
    layout->setContentsMargins(2, 2, 2, 2);
    fLblHeader = new QLabel(kHeaderCaption, fPnlHeader);
    fLblHeader->setObjectName(QStringLiteral("lblCriteriaHeader"));
    layout->addWidget(fLblHeader, 1);
    fBtnCollapse = new QToolButton(fPnlHeader);
    fBtnCollapse->setObjectName(QStringLiteral("btnCriteriaHideShow"));
    fBtnCollapse->setToolTip(QStringLiteral("Collapse/Expand the settings pane"));
    fBtnCollapse->setArrowType(Qt::LeftArrow);
    fBtnCollapse->setAutoRaise(true);
    connect(fBtnCollapse, &QToolButton::clicked, this, [this] { OnCriteriaHideShow(); });
    layout->addWidget(fBtnCollapse);

    fPnlReadOnly = new QFrame(this);
    fPnlReadOnly->setObjectName(QStringLiteral("pnlCantChangeWhileSearching"));
    fPnlReadOnly->setFrameShape(QFrame::StyledPanel);
    fPnlReadOnly->setStyleSheet(
        QStringLiteral("QFrame#pnlCantChangeWhileSearching { background: #fff4c2; }"));
    auto* readOnlyLayout = new QVBoxLayout(fPnlReadOnly);
    fLblReadOnly = new QLabel(QStringLiteral("Settings can not be changed while searching."), fPnlReadOnly);
    fLblReadOnly->setWordWrap(true);
    fLblReadOnly->setAlignment(Qt::AlignCenter);
    readOnlyLayout->addWidget(fLblReadOnly);
    fPnlReadOnly->hide();

    fPnlIgnored = new QFrame(this);
    fPnlIgnored->setObjectName(QStringLiteral("pnlIgnoredResults"));
    fPnlIgnored->setFrameShape(QFrame::StyledPanel);
    auto* ignoredLayout = new QHBoxLayout(fPnlIgnored);
    ignoredLayout->setContentsMargins(4, 2, 4, 2);
    fLblIgnored = new QLabel(fPnlIgnored);
    fLblIgnored->setObjectName(QStringLiteral("lblIgnoredResults"));
    fLblIgnored->setWordWrap(true);
    ignoredLayout->addWidget(fLblIgnored, 1);
    fBtnRemoveIgnoreRule = new QPushButton(QStringLiteral("Remove ignore rule"), fPnlIgnored);
    fBtnRemoveIgnoreRule->setObjectName(QStringLiteral("btnRemoveIgnoreRule"));
    connect(fBtnRemoveIgnoreRule, &QPushButton::clicked, this, [this] {
        if (CurrentSearch() != nullptr && OnRemoveIgnoreRule) {
            OnRemoveIgnoreRule(*fSearch);
        }
    });
    ignoredLayout->addWidget(fBtnRemoveIgnoreRule);
    fPnlIgnored->hide();
}

void TCriteriaPanels::BuildKeywordsSection() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("cpKeywordsBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);

    fGbKeywords = new QGroupBox(QStringLiteral("Keywords"), body);
    fGbKeywords->setObjectName(QStringLiteral("gbKeywords"));
    auto* keywordsLayout = new QVBoxLayout(fGbKeywords);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (const TKeywordButtonDef& def : KeywordButtonDefs()) {
        const QString caption = QString::fromLatin1(def.Caption);
        QToolButton* button = MakeToolButton(QString::fromLatin1(def.Name), caption,
                                             QString::fromLatin1(def.Hint), fGbKeywords);
        if (caption.startsWith(QLatin1String("Predefined"))) {
            button->setText(QStringLiteral("Patterns..."));
            button->setToolTip(caption);
            button->setAccessibleName(caption);
        }
        connect(button, &QToolButton::clicked, this, [this, caption] { KeywordButtonClick(caption); });
        fKeywordButtons[caption] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    QToolButton* help = MakeToolButton(QStringLiteral("btnKeywordsHelp"), QStringLiteral("?"),
                                       QStringLiteral("How to write keywords"), fGbKeywords);
    connect(help, &QToolButton::clicked, this, [this, help] {
        if (fServices.Hints != nullptr) {
            fServices.Hints->ShowFastBaloonHint(help, kKeywordsHelp, 0, 0, 15000);
        }
    });
    buttons->addWidget(help);
    keywordsLayout->addLayout(buttons);
    fMemoKeywords = new QPlainTextEdit(fGbKeywords);
    fMemoKeywords->setObjectName(QStringLiteral("edtKeywords"));
    fMemoKeywords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fMemoKeywords->setMinimumHeight(80);
    fMemoKeywords->setTabChangesFocus(true);
    connect(fMemoKeywords, &QPlainTextEdit::textChanged, this, [this] { ShowStartHints(); });
    new TKeywordsFocusFilter(fMemoKeywords, *this);
    keywordsLayout->addWidget(fMemoKeywords, 1);
    layout->addWidget(fGbKeywords, 1);

    auto* flags = new QGridLayout;
    fCbOnlyTitles = MakeCheckBox(QStringLiteral("cbOnlyTitles"), QStringLiteral("Only titles (CL)"), body);
    fCbHasImage = MakeCheckBox(QStringLiteral("cbHasImage"), QStringLiteral("Has image (CL)"), body);
    fCbBrowseCategories =
        MakeCheckBox(QStringLiteral("cbBrowseCategories"), QStringLiteral("Browse categories (CL)"), body);
    flags->addWidget(fCbOnlyTitles, 0, 0);
    flags->addWidget(fCbHasImage, 0, 1);
    flags->addWidget(fCbBrowseCategories, 1, 0);
    QToolButton* browseHelp = MakeToolButton(QStringLiteral("btnBrowseCategoriesHelp"), QStringLiteral("?"),
                                             QStringLiteral("What is browsing categories?"), body);
    connect(browseHelp, &QToolButton::clicked, this, [this, browseHelp] {
        if (fServices.Hints != nullptr) {
            fServices.Hints->ShowFastBaloonHint(browseHelp, kBrowseHelp, 0, 0, 15000);
        }
    });
    flags->addWidget(browseHelp, 1, 1, Qt::AlignLeft);
    layout->addLayout(flags);
    connect(fCbHasImage, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            CraigslistFlagTicked(fCbHasImage, kHasImageQuestion);
        }
    });
    connect(fCbOnlyTitles, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            CraigslistFlagTicked(fCbOnlyTitles, kOnlyTitlesQuestion);
        }
    });
    connect(fCbBrowseCategories, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            CraigslistFlagTicked(fCbBrowseCategories, kBrowseQuestion);
        }
        ApplyBrowseCategoriesDependencies();
    });

    auto* nameGroup = new QGroupBox(QStringLiteral("Search campaign name"), body);
    nameGroup->setObjectName(QStringLiteral("gbCampaignName"));
    auto* nameLayout = new QVBoxLayout(nameGroup);
    fEdtName = new QLineEdit(nameGroup);
    fEdtName->setObjectName(QStringLiteral("edtSearchName"));
    nameLayout->addWidget(fEdtName);
    layout->addWidget(nameGroup);

    body->setFixedHeight(kKeywordsPanelSmall);
    auto* section = new TCriteriaSection(QStringLiteral("Keywords"), body, fGroupHost);
    section->setObjectName(QStringLiteral("cpKeywords"));
    fSections[csKeywords] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildLocationsSection() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("cpLocationsBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);

    fGbRange = new QGroupBox(kRangeCaption.arg(0), body);
    fGbRange->setObjectName(QStringLiteral("gbRange"));
    auto* rangeLayout = new QHBoxLayout(fGbRange);
    fTbRange = new QSlider(Qt::Horizontal, fGbRange);
    fTbRange->setObjectName(QStringLiteral("tbRange"));
    fTbRange->setRange(0, 10000);
    fTbRange->setPageStep(100);
    rangeLayout->addWidget(fTbRange, 1);
    fSeRange = MakeSpinBox(QStringLiteral("edtRange"), 0, 10000, fGbRange);
    fSeRange->setButtonSymbols(QAbstractSpinBox::NoButtons);
    fSeRange->setFixedWidth(60);
    rangeLayout->addWidget(fSeRange);
    connect(fTbRange, &QSlider::valueChanged, this, [this] { RangeTrackBarChange(); });
    connect(fSeRange, &QSpinBox::valueChanged, this, [this] { RangeBoxChange(); });
    layout->addWidget(fGbRange);

    fEdtSearchLocations = new TVExtEdit(body);
    fEdtSearchLocations->setObjectName(QStringLiteral("edtSearchLocations"));
    fEdtSearchLocations->SetSuggestionText(QStringLiteral("city name or zip"));
    connect(fEdtSearchLocations, &QLineEdit::textChanged, this, [this] {
        fHiddenZipCode.clear(); // (FillControls sets it again after its own change of the text)
        EdtSearchLocationsChange();
    });
    layout->addWidget(fEdtSearchLocations);

    fPnlLocations = new QWidget(body);
    fPnlLocations->setObjectName(QStringLiteral("pnlLocations"));
    auto* locationsLayout = new QVBoxLayout(fPnlLocations);
    locationsLayout->setContentsMargins(0, 0, 0, 0);
    fTvLocations = new QTreeWidget(fPnlLocations);
    fTvLocations->setObjectName(QStringLiteral("tvLocations"));
    fTvLocations->setHeaderHidden(true);
    fTvLocations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTvLocations->setMinimumHeight(260);
    new TTreeTickFilter(fTvLocations, [this](QTreeWidgetItem* aNode) {
        if (CurrentSearch() != nullptr) {
            ToggleNode(aNode, true, true, false, LocationsTreeHash(CurrentSearch()));
        }
    });
    locationsLayout->addWidget(fTvLocations);
    layout->addWidget(fPnlLocations, 1);

    fPnlZip = new QWidget(body);
    fPnlZip->setObjectName(QStringLiteral("pnlZipCodes"));
    auto* zipLayout = new QVBoxLayout(fPnlZip);
    zipLayout->setContentsMargins(0, 0, 0, 0);
    fLvZipCodes = new QTreeWidget(fPnlZip);
    fLvZipCodes->setObjectName(QStringLiteral("lvZipCodes"));
    fLvZipCodes->setColumnCount(3);
    fLvZipCodes->setHeaderLabels(
        {QStringLiteral("ZIP code"), QStringLiteral("City"), QStringLiteral("State")});
    fLvZipCodes->setRootIsDecorated(false);
    fLvZipCodes->setUniformRowHeights(true);
    fLvZipCodes->setSelectionMode(QAbstractItemView::SingleSelection);
    fLvZipCodes->setMinimumHeight(180);
    fLvZipCodes->header()->resizeSection(0, 70);
    fLvZipCodes->header()->resizeSection(1, 130);
    connect(fLvZipCodes, &QTreeWidget::itemSelectionChanged, this, [this] { LvZipCodesSelectItem(); });
    zipLayout->addWidget(fLvZipCodes, 1);
    fGbZipDetails = new QGroupBox(QStringLiteral("Selected ZIP code details"), fPnlZip);
    fGbZipDetails->setObjectName(QStringLiteral("gbZipDetails"));
    auto* details = new QGridLayout(fGbZipDetails);
    fLblZipCity = new QLabel(fGbZipDetails);
    fLblZipCountry = new QLabel(fGbZipDetails);
    fLblZipState = new QLabel(fGbZipDetails);
    fLblZipCode = new QLabel(fGbZipDetails);
    fLblZipCity->setObjectName(QStringLiteral("lblZipCity"));
    fLblZipCountry->setObjectName(QStringLiteral("lblZipCountry"));
    fLblZipState->setObjectName(QStringLiteral("lblZipState"));
    fLblZipCode->setObjectName(QStringLiteral("lblZipCode"));
    details->addWidget(new QLabel(QStringLiteral("City: "), fGbZipDetails), 0, 0);
    details->addWidget(fLblZipCity, 0, 1);
    details->addWidget(new QLabel(QStringLiteral("Country: "), fGbZipDetails), 1, 0);
    details->addWidget(fLblZipCountry, 1, 1);
    details->addWidget(new QLabel(QStringLiteral("State: "), fGbZipDetails), 2, 0);
    details->addWidget(fLblZipState, 2, 1);
    details->addWidget(fLblZipCode, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    QFont big = fLblZipCode->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    fLblZipCode->setFont(big);
    details->setColumnStretch(1, 1);
    zipLayout->addWidget(fGbZipDetails);
    fGbZipDetails->hide();
    fPnlZip->hide();
    layout->addWidget(fPnlZip, 1);

    fCbOnlyTopLevel = MakeCheckBox(QStringLiteral("cbOnlyTopLevelLocations"),
                                   QStringLiteral("Only search top level locations"), body);
    fCbOnlyTopLevel->hide();
    layout->addWidget(fCbOnlyTopLevel);

    auto* section = new TCriteriaSection(QStringLiteral("Locations"), body, fGroupHost);
    section->setObjectName(QStringLiteral("cpLocations"));
    fSections[csLocations] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildCategoriesSection() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("cpCategoriesBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    fTvCategories = new QTreeWidget(body);
    fTvCategories->setObjectName(QStringLiteral("tvCategories"));
    fTvCategories->setHeaderHidden(true);
    fTvCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTvCategories->setMinimumHeight(260);
    new TTreeTickFilter(fTvCategories,
                        [this](QTreeWidgetItem* aNode) { ToggleNode(aNode, true, true, false, nullptr); });
    layout->addWidget(fTvCategories);
    auto* section = new TCriteriaSection(QStringLiteral("Categories"), body, fGroupHost);
    section->setObjectName(QStringLiteral("cpCategories"));
    fSections[csCategories] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildMoreOptionsSection() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("cpMoreOptionsBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    fGrid = new TSearchOptionsGrid(body);
    fGrid->setMinimumHeight(300);
    layout->addWidget(fGrid, 1);
    fLblNoOptions = new QLabel(kNoOptionsNote, body);
    fLblNoOptions->setObjectName(QStringLiteral("lblNoCustomOptions"));
    fLblNoOptions->setWordWrap(true);
    fLblNoOptions->setAlignment(Qt::AlignCenter);
    fLblNoOptions->setStyleSheet(QStringLiteral("color: #555; padding: 12px;"));
    layout->addWidget(fLblNoOptions);
    auto* section = new TCriteriaSection(QStringLiteral("More Options"), body, fGroupHost);
    section->setObjectName(QStringLiteral("cpMoreOptions"));
    fSections[csMoreOptions] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildMiscSection() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("cpMiscBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* dates = new QGroupBox(QStringLiteral("Search within a date range"), body);
    dates->setObjectName(QStringLiteral("gbDateRange"));
    auto* grid = new QGridLayout(dates);
    fCbFromDate = MakeCheckBox(QStringLiteral("cbFromDate"), QStringLiteral("From date"), dates);
    fDtFrom = MakeDatePicker(QStringLiteral("dtFrom"), dates);
    fCbToDate = MakeCheckBox(QStringLiteral("cbToDate"), QStringLiteral("To date"), dates);
    fDtTo = MakeDatePicker(QStringLiteral("dtTo"), dates);
    grid->addWidget(fCbFromDate, 0, 0);
    grid->addWidget(fDtFrom, 0, 1, 1, 2);
    grid->addWidget(fCbToDate, 1, 0);
    grid->addWidget(fDtTo, 1, 1, 1, 2);
    auto orLabel = [dates] {
        auto* label = new QLabel(QStringLiteral("- OR -"), dates);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #666;"));
        return label;
    };
    grid->addWidget(orLabel(), 2, 0, 1, 3);
    fCbLastDays = MakeCheckBox(QStringLiteral("cbLastDays"), QStringLiteral("Search within the last"), dates);
    fSeLastDays = MakeSpinBox(QStringLiteral("edtLastDays"), 1, 9999, dates);
    grid->addWidget(fCbLastDays, 3, 0);
    grid->addWidget(fSeLastDays, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("day(s)"), dates), 3, 2);
    grid->addWidget(orLabel(), 4, 0, 1, 3);
    fCbDaysOld = MakeCheckBox(QStringLiteral("cbDaysOld"), QStringLiteral("Only posts exactly"), dates);
    fSeDaysOld = MakeSpinBox(QStringLiteral("edtDaysOld"), 1, 9999, dates);
    grid->addWidget(fCbDaysOld, 5, 0);
    grid->addWidget(fSeDaysOld, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("day(s) old"), dates), 5, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(dates);
    connect(fCbFromDate, &QCheckBox::toggled, this, [this](bool aOn) { FromDateTicked(aOn); });
    connect(fCbToDate, &QCheckBox::toggled, this, [this](bool aOn) { ToDateTicked(aOn); });
    connect(fCbLastDays, &QCheckBox::toggled, this, [this](bool aOn) { LastDaysTicked(aOn); });
    connect(fCbDaysOld, &QCheckBox::toggled, this, [this](bool aOn) { DaysOldTicked(aOn); });
    connect(fDtFrom, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChanged(); });
    connect(fDtTo, &QDateTimeEdit::dateTimeChanged, this, [this] { ToDateChanged(); });

    auto* pages = new QHBoxLayout;
    pages->addWidget(new QLabel(QStringLiteral("Gather results from the first"), body));
    // A wider range than the rule, so a count out of range reaches the check and its message.
    fSePages = MakeSpinBox(QStringLiteral("edtPages"), 0, 999, body);
    fSePages->setValue(fPagesPosition);
    // A step of the arrows is the search's page count at once (a search started right after it
    // runs with it); typed digits count when the typing ends, where a wrong count is refused.
    fSePages->setKeyboardTracking(false);
    connect(fSePages, &QSpinBox::valueChanged, this, [this](int aValue) { PagesValueChanged(aValue); });
    connect(fSePages, &QSpinBox::editingFinished, this, [this] { PagesEditingFinished(); });
    pages->addWidget(fSePages);
    pages->addWidget(new QLabel(QStringLiteral("page(s)"), body));
    pages->addStretch(1);
    layout->addLayout(pages);
    fCbOmitIdentical = MakeCheckBox(QStringLiteral("cbOmitIdenticalTitles"),
                                    QStringLiteral("Omit results with identical titles"), body);
    layout->addWidget(fCbOmitIdentical);

    auto* section = new TCriteriaSection(QStringLiteral("Misc"), body, fGroupHost);
    section->setObjectName(QStringLiteral("cpMisc"));
    fSections[csMisc] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildWebsitesSection() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("cpWebsitesBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    fLvSites = new TSitesListView(body);
    fLvSites->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fLvSites->SetOnSiteTicked([this](TSiteSearchEnum, bool) { SiteTicked(); });
    layout->addWidget(fLvSites);
    auto* section = new TCriteriaSection(QStringLiteral("Websites to search"), body, fGroupHost);
    section->setObjectName(QStringLiteral("cpWebsites"));
    fSections[csWebsites] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildFooter() {
    fPnlFooter = new QFrame(this);
    fPnlFooter->setObjectName(QStringLiteral("pnlCriteriaFooter"));
    fPnlFooter->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(fPnlFooter);
    layout->setContentsMargins(4, 4, 4, 4);
    fCbClearOldResults = MakeCheckBox(QStringLiteral("cbClearResultsBeforeSearching"),
                                      QStringLiteral("Clear results before searching"), fPnlFooter);
    layout->addWidget(fCbClearOldResults, 1);
    fBtnStartSearch = new QPushButton(QStringLiteral("Start search"), fPnlFooter);
    fBtnStartSearch->setObjectName(QStringLiteral("btnStartSearch"));
    fBtnStartSearch->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    fBtnStartSearch->setMinimumHeight(30);
    QFont bold = fBtnStartSearch->font();
    bold.setBold(true);
    fBtnStartSearch->setFont(bold);
    fBtnStartSearch->setProperty("tag", 0);
    layout->addWidget(fBtnStartSearch);
}

// ---------------------------------------------------------------------------------------------
// Search <-> panels

void TCriteriaPanels::LoadReferenceData() {
    const bool missing = fServices.Places == nullptr || fServices.Categories == nullptr ||
                         fServices.ZIPCodes == nullptr || fServices.SearchOptions == nullptr;
    if (missing && fServices.Reload) {
        fServices = fServices.Reload();
    }
    if (fServices.Places != nullptr && fTvLocations->topLevelItemCount() == 0) {
        FillLocationsTreeView(*fTvLocations, fServices.Places->Countries(), {});
    }
    if (fServices.Categories != nullptr && fTvCategories->topLevelItemCount() == 0) {
        FillLocationsTreeView(*fTvCategories, fServices.Categories->MainCategories(), {});
    }
}

void TCriteriaPanels::SetSearch(TSearch* aSearch, bool aLoadingTabs) {
    if (aSearch != nullptr) {
        LoadReferenceData();
    }
    if (const TSearchPtr previous = fSearchRef.lock(); previous && previous.get() != aSearch) {
        const TVLock lock(previous->CriticalSection());
        previous->PropertyContainer().SetValueListEditor(nullptr);
        previous->PropertyContainer().SetOnFillWithProperties(nullptr);
    }
    std::erase_if(fLocationsTreeHashes, [](const auto& aEntry) { return aEntry.first.expired(); });
    fSearch = aSearch;
    fSearchRef = aSearch != nullptr ? aSearch->weak_from_this() : std::weak_ptr<TSearch>();
    if (aSearch != nullptr) {
        fGroupHost->setEnabled(true);
        fPnlFooter->setEnabled(true);
        FillControls(*aSearch, aLoadingTabs);
        return;
    }
    fSearchChanging = true;
    fGrid->SetSearch(nullptr);
    fGrid->ClearRows();
    fEdtName->clear();
    fMemoKeywords->clear();
    for (QTreeWidgetItem* node : AllNodes(*fTvLocations)) {
        SetNodeState(node, tcsUnticked);
    }
    for (QTreeWidgetItem* node : AllNodes(*fTvCategories)) {
        SetNodeState(node, tcsUnticked);
    }
    fEdtSearchLocations->SetText(QString());
    fHiddenZipCode.clear();
    ClearZipList();
    fLvSites->Fill(nullptr);
    fGroupHost->setEnabled(false);
    fPnlFooter->setEnabled(false);
    UpdateIgnoredResultsPanel(nullptr);
    fSearchChanging = false;
    UpdateControlStates();
}

void TCriteriaPanels::FillControls(TSearch& aSearch, bool aLoadingTabs) {
    Q_UNUSED(aLoadingTabs) // the favourites view and the results list are the window's
    fSearchChanging = true;
    if (fSearch != &aSearch) {
        SetSearch(&aSearch, aLoadingTabs);
        return;
    }
    fGrid->SetSearch(&aSearch);

    fEdtName->setText(aSearch.Name());
    if (!aSearch.Name().trimmed().isEmpty() && OnUpdateTabCaption) {
        OnUpdateTabCaption(aSearch, aSearch.Name());
    }
    fKeywordsShown = aSearch.NonValidatedKeywords();
    fMemoKeywords->setPlainText(fKeywordsShown);
    fCbHasImage->setChecked(aSearch.HasImage());
    fCbOnlyTitles->setChecked(aSearch.OnlySearchTitles());
    fCbBrowseCategories->setChecked(aSearch.OnlyCatListings());
    ApplyBrowseCategoriesDependencies();
    fCbOnlyTopLevel->setChecked(aSearch.OnlySearchTopLevelLocations());

    FillLocationsTreeStates(aSearch);
    const bool anyLocation = AnyNodeSelected(*fTvLocations);
    // The ZIP rows of the search shown before must not reach this one.
    ClearZipList();
    fEdtSearchLocations->SetText(anyLocation ? QString() : aSearch.ZIPCode());
    EdtSearchLocationsChange();
    fHiddenZipCode = anyLocation ? aSearch.ZIPCode() : QString();

    fTbRange->setValue(aSearch.Distance());
    RangeTrackBarChange();
    const QDateTime from = aSearch.DateFrom();
    const QDateTime to = aSearch.DateTo();
    fCbFromDate->setChecked(from.isValid());
    fDtFrom->setDateTime(from.isValid() ? from : QDateTime::currentDateTime());
    fCbToDate->setChecked(to.isValid());
    fDtTo->setDateTime(to.isValid() ? to : QDateTime::currentDateTime());
    fCbLastDays->setChecked(aSearch.DoSearchLastDays());
    fSeLastDays->setValue(aSearch.NumberOfLastDaysToSearch());
    fCbDaysOld->setChecked(aSearch.NumberOfDaysOldToSearch() > 0);
    fSeDaysOld->setValue(qMax(1, aSearch.NumberOfDaysOldToSearch()));

    FillCategoriesTreeStates(aSearch);

    {
        const TVLock lock(aSearch.CriticalSection());
        aSearch.PropertyContainer().SetOnFillWithProperties(
            [this](TPropertyContainer& aContainer) { FillProperties(aContainer); });
        aSearch.PropertyContainer().SetValueListEditor(fGrid);
    }

    bool hasLocations = false;
    bool hasCategories = false;
    CheckLocationsAndCategories(&aSearch, hasLocations, hasCategories);
    fPagesPosition = qBound(1, aSearch.PagesCount(), 25);
    fSePages->setValue(aSearch.PagesCount());
    {
        const TVLock lock(aSearch.CriticalSection());
        UpdateIgnoredResultsPanel(&aSearch);
    }

    fCanRenderCustomOptions = false;
    fLvSites->Fill([&aSearch](TSiteSearchEnum aSite) {
        const TBaseSiteSearch* site = aSearch.SiteSearch(aSite);
        return site != nullptr && site->DoSearch();
    });
    fCanRenderCustomOptions = true;
    RenderCustomOptions(&aSearch);

    SetSearchingState(aSearch.Searching());
    fCbClearOldResults->setChecked(aSearch.ClearOldResults());
    fCbOmitIdentical->setChecked(aSearch.OmitResultsWithIdenticalTitles());

    fSearchChanging = false;
    UpdateControlStates();
    ShowStartHints();
}

void TCriteriaPanels::FillLocationsTreeStates(TSearch& aSearch) {
    fTvLocations->setUpdatesEnabled(false);
    const std::vector<QTreeWidgetItem*> nodes = AllNodes(*fTvLocations);
    auto found = fLocationsTreeHashes.find(aSearch.weak_from_this());
    if (found != fLocationsTreeHashes.end()) {
        for (QTreeWidgetItem* node : nodes) {
            SetNodeState(node,
                         static_cast<TTreeCheckState>(found->second.value(NodePlace(node), tcsUnticked)));
        }
    } else {
        for (QTreeWidgetItem* node : nodes) {
            SetNodeState(node, tcsUnticked);
        }
        TLocationStateHash& hash = fLocationsTreeHashes[aSearch.weak_from_this()];
        hash.reserve(256);
        std::vector<TPlace*> locations;
        {
            const TVLock lock(aSearch.CriticalSection());
            locations = aSearch.CompressedLocations();
        }
        const QSet<const TPlace*> wanted(locations.begin(), locations.end());
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (wanted.contains(NodePlace(*it))) {
                ToggleNode(*it, false, true, true, &hash);
            }
        }
        fTvLocations->collapseAll();
    }
    fTvLocations->setUpdatesEnabled(true);
    if (!nodes.empty()) {
        fTvLocations->scrollToItem(nodes.back());
        fTvLocations->scrollToItem(nodes.front());
    }
}

void TCriteriaPanels::FillCategoriesTreeStates(TSearch& aSearch) {
    fTvCategories->setUpdatesEnabled(false);
    const std::vector<QTreeWidgetItem*> nodes = AllNodes(*fTvCategories);
    for (QTreeWidgetItem* node : nodes) {
        SetNodeState(node, tcsUnticked);
    }
    std::vector<TPlace*> leaves;
    GetCategoriesFromCompressed(aSearch.Categories(), leaves);
    const QSet<const TPlace*> wanted(leaves.begin(), leaves.end());
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (wanted.contains(NodePlace(*it))) {
            ToggleNode(*it, false, false, false, nullptr);
        }
    }
    fTvCategories->collapseAll();
    fTvCategories->setUpdatesEnabled(true);
}

void TCriteriaPanels::FillSearch(TSearch* aSearch, bool aStoreTrees) {
    if (aSearch == nullptr) {
        return;
    }
    const TVLock lock(aSearch->CriticalSection());
    const QString name = fEdtName->text();
    aSearch->SetName(name.trimmed().isEmpty() ? kUntitled : name);
    if (fMemoKeywords->isEnabled()) {
        aSearch->SetKeywords(fMemoKeywords->toPlainText());
    }
    aSearch->SetBackpageKeywords(QString());
    aSearch->SetHasImage(fCbHasImage->isChecked());
    aSearch->SetOnlySearchTitles(fCbOnlyTitles->isChecked());
    aSearch->SetOnlyCatListings(fCbBrowseCategories->isChecked());
    aSearch->SetOnlySearchTopLevelLocations(fCbOnlyTopLevel->isChecked());
    if (aStoreTrees) {
        const std::vector<TPlace*> locations = GetCompressedLocations(CheckedTree(*fTvLocations));
        aSearch->SetCompressedLocations(locations);
        aSearch->SetLocationsChanged(!locations.empty());
        aSearch->SetCategories(GetCompressedLocations(CheckedTree(*fTvCategories)));
    }
    aSearch->SetZIPCode(ZipCodeFor(*aSearch));
    aSearch->SetDistance(fTbRange->value());
    aSearch->SetDateFrom(fCbFromDate->isChecked() ? fDtFrom->dateTime() : QDateTime());
    aSearch->SetDateTo(fCbToDate->isChecked() ? fDtTo->dateTime() : QDateTime());
    aSearch->SetDoSearchLastDays(fCbLastDays->isChecked());
    aSearch->SetNumberOfLastDaysToSearch(fSeLastDays->value());
    aSearch->SetNumberOfDaysOldToSearch(fCbDaysOld->isChecked() ? fSeDaysOld->value() : 0);
    const QString trimmed = aSearch->Name().trimmed();
    if (OnUpdateTabCaption && (!OnTabCaption || OnTabCaption(*aSearch) != trimmed)) {
        OnUpdateTabCaption(*aSearch, trimmed);
    }
    aSearch->SetPagesCount(fPagesPosition);
    for (int i = 0; i < kSiteCount; ++i) {
        const auto site = static_cast<TSiteSearchEnum>(i);
        if (TBaseSiteSearch* siteSearch = aSearch->SiteSearch(site)) {
            siteSearch->SetDoSearch(fLvSites->IsSiteChecked(site));
        }
    }
    aSearch->SetClearOldResults(fCbClearOldResults->isChecked());
    aSearch->SetOmitResultsWithIdenticalTitles(fCbOmitIdentical->isChecked());
}

void TCriteriaPanels::TimerFillSearchTimer() {
    if (QCoreApplication::closingDown()) {
        fTimerFillSearch->stop();
        return;
    }
    TSearch* const search = CurrentSearch();
    // A worker that holds the search (a script run over its results) must not freeze the window,
    // whose busy dialog offers the stop: this tick is skipped, a later one copies.
    if (search != nullptr && !search->CriticalSection().TryAcquire()) {
        return;
    }
    std::optional<TVLock> held;
    if (search != nullptr) {
        held.emplace(search->CriticalSection(), std::adopt_lock);
    }
    try {
        FillSearch(search, false);
        fFillSearchError.clear();
    } catch (...) {
        // The next tick tries again; the log gets each failure once, not three times a second.
        const QString error = CurrentExceptionMessage();
        if (error != fFillSearchError) {
            fFillSearchError = error;
            Logger().Error(QStringLiteral("The search panels could not be copied into the search: ") + error);
        }
    }
}

bool TCriteriaPanels::CheckLocationsAndCategories(TSearch* aSearch, bool& aHasLocations,
                                                  bool& aHasCategories) {
    aHasLocations = false;
    aHasCategories = false;
    fHasSelectedLocationsAndCategories = false;
    aHasLocations =
        AnyNodeSelected(*fTvLocations) || (aSearch != nullptr && !aSearch->ZIPCode().trimmed().isEmpty());
    aHasCategories = AnyNodeSelected(*fTvCategories);
    fHasSelectedLocationsAndCategories = aHasLocations && aHasCategories;
    return fHasSelectedLocationsAndCategories;
}

void TCriteriaPanels::SetSearchZipCode(TSearch& aSearch, const QString& aCode) {
    const TVLock lock(aSearch.CriticalSection());
    aSearch.SetZIPCodeObject(nullptr);
    if (!aCode.isEmpty()) {
        aSearch.SetZIPCodeObject(fServices.ZIPCodes != nullptr ? fServices.ZIPCodes->GetCode(aCode)
                                                               : nullptr);
    } else if (const TZipCode* selected = GetSelectedZipCode()) {
        aSearch.SetZIPCodeObject(selected);
    } else if (const QString hidden = ZipCodeFor(aSearch);
               !hidden.isEmpty() && fServices.ZIPCodes != nullptr) {
        aSearch.SetZIPCodeObject(fServices.ZIPCodes->GetCode(hidden));
    }
}

QString TCriteriaPanels::ZipCodeFor(const TSearch& aSearch) const {
    // Only a ZIP row the user can see counts: the rows of a search shown earlier stay in the hidden list.
    if (const TZipCode* zip = GetSelectedZipCode()) {
        return zip->Code();
    }
    return &aSearch == CurrentSearch() ? fHiddenZipCode : QString();
}

const TZipCode* TCriteriaPanels::GetSelectedZipCode() const {
    if (fPnlZip->isHidden() || fGbZipDetails->isHidden()) {
        return nullptr;
    }
    const QList<QTreeWidgetItem*> selected = fLvZipCodes->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    return reinterpret_cast<const TZipCode*>(selected.first()->data(0, Qt::UserRole).value<quintptr>());
}

// ---------------------------------------------------------------------------------------------
// Trees

// The tri-state toggle: an unticked node becomes ticked, a ticked or partly ticked one unticked,
// optionally with everything below it; then each ancestor takes the state its children agree on, or
// partly ticked, up to the first one that does not change. Changed nodes are mirrored into aHash.
void TCriteriaPanels::ToggleNode(QTreeWidgetItem* aNode, bool aStoreSearch, bool aPropagateToChildren,
                                 bool aOnlyIfUnticked, TLocationStateHash* aHash) {
    if (aNode == nullptr || (aOnlyIfUnticked && NodeState(aNode) != tcsUnticked)) {
        return;
    }
    std::vector<QTreeWidgetItem*> changed;
    const bool ticking = NodeState(aNode) == tcsUnticked;
    const TTreeCheckState target = ticking ? tcsTicked : tcsUnticked;
    SetNodeState(aNode, target);
    changed.push_back(aNode);
    if (aPropagateToChildren) {
        std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* aParent) {
            for (int i = 0; i < aParent->childCount(); ++i) {
                QTreeWidgetItem* child = aParent->child(i);
                if (NodeState(child) != target) {
                    SetNodeState(child, target);
                    changed.push_back(child);
                }
                down(child);
            }
        };
        down(aNode);
    }
    for (QTreeWidgetItem* parent = aNode->parent(); parent != nullptr; parent = parent->parent()) {
        bool others = false;
        for (int i = 0; i < parent->childCount(); ++i) {
            const TTreeCheckState state = NodeState(parent->child(i));
            others = others || (ticking ? state != tcsTicked : state != tcsUnticked);
        }
        const TTreeCheckState state = others ? tcsPartlyTicked : target;
        if (NodeState(parent) == state) {
            break;
        }
        SetNodeState(parent, state);
        changed.push_back(parent);
    }
    if (aHash != nullptr) {
        for (QTreeWidgetItem* node : changed) {
            const TTreeCheckState state = NodeState(node);
            if (state < tcsTicked) {
                aHash->remove(NodePlace(node));
            } else {
                aHash->insert(NodePlace(node), state);
            }
        }
    }
    if (aStoreSearch) {
        bool hasLocations = false;
        bool hasCategories = false;
        CheckLocationsAndCategories(CurrentSearch(), hasLocations, hasCategories);
        FillSearch(CurrentSearch(), true);
    }
    if (aNode->treeWidget() == fTvCategories) {
        if (!fSearchChanging) {
            RefreshCustomOptionsAndHints();
            fTvCategories->setFocus();
        }
    } else {
        ShowStartHints();
    }
}

void TCriteriaPanels::DropLocationsTreeHash(const TSearch* aSearch) {
    if (aSearch != nullptr) {
        fLocationsTreeHashes.erase(aSearch->weak_from_this());
    }
}

TLocationStateHash* TCriteriaPanels::LocationsTreeHash(const TSearch* aSearch) {
    if (aSearch == nullptr) {
        return nullptr;
    }
    auto found = fLocationsTreeHashes.find(aSearch->weak_from_this());
    return found == fLocationsTreeHashes.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------------------------
// Options

void TCriteriaPanels::RenderCustomOptions(TSearch* aSearch) {
    if (aSearch == nullptr) {
        return;
    }
    {
        const TVLock lock(aSearch->CriticalSection());
        if (aSearch->PropertyContainer().ValueListEditor() != nullptr) {
            aSearch->PropertyContainer().Render();
        }
    }
    UpdateControlStates();
}

void TCriteriaPanels::RefreshCustomOptionsAndHints() {
    RenderCustomOptions(CurrentSearch());
    ShowStartHints();
}

void TCriteriaPanels::FillProperties(TPropertyContainer& aContainer) {
    TOptionConditions conditions;
    for (int i = 0; i < fTvCategories->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = fTvCategories->topLevelItem(i);
        if (NodeState(top) != tcsUnticked) {
            conditions.Categories |= OptionCategoryOfName(top->text(0));
        }
    }
    std::set<TSiteSearchEnum> sites;
    for (int i = 0; i < kSiteCount; ++i) {
        const auto site = static_cast<TSiteSearchEnum>(i);
        conditions.Sites[static_cast<std::size_t>(i)] = fLvSites->IsSiteChecked(site);
        if (conditions.Sites[static_cast<std::size_t>(i)]) {
            sites.insert(site);
        }
    }
    const QSet<QString> fileOptions = CollectFileOptionNames(CheckedTree(*fTvCategories), sites);
    const TFillPropertiesResult result =
        FillSearchProperties(aContainer, conditions, fServices.SearchOptions, fileOptions);
    if (result.Offered && result.AnyNew && !fSearchChanging && fServices.Hints != nullptr) {
        fServices.Hints->ShowNewOptionsBalloon(fSections.at(csMoreOptions));
    }
}

bool TCriteriaPanels::AnySiteTicked() const {
    return fLvSites->AnySiteTicked();
}

void TCriteriaPanels::SiteTicked() {
    if (fCanRenderCustomOptions) {
        RenderCustomOptions(CurrentSearch());
    }
}

// ---------------------------------------------------------------------------------------------
// Locations search and ZIP codes

void TCriteriaPanels::EdtSearchLocationsChange() {
    if (fEdtSearchLocations->IsEmpty()) {
        fPnlZip->hide();
        fPnlLocations->show();
        return;
    }
    const QString typed = fEdtSearchLocations->text().trimmed();
    bool isNumber = false;
    typed.toULongLong(&isNumber);
    isNumber = isNumber && !typed.startsWith(QLatin1Char('+'));
    QPalette colours = fEdtSearchLocations->palette();
    if (!isNumber) {
        fPnlZip->hide();
        fPnlLocations->show();
        QTreeWidgetItem* match = nullptr;
        ForEachNode(*fTvLocations, [&](QTreeWidgetItem* aNode) {
            if (match == nullptr && aNode->text(0).contains(fEdtSearchLocations->text(), Qt::CaseSensitive)) {
                match = aNode;
            }
        });
        if (match != nullptr) {
            fTvLocations->scrollToItem(match);
            fTvLocations->setCurrentItem(match);
            colours.setColor(QPalette::Text, Qt::black);
        } else {
            colours.setColor(QPalette::Text, Qt::red);
        }
        fEdtSearchLocations->setPalette(colours);
        return;
    }
    colours.setColor(QPalette::Text, Qt::black);
    fEdtSearchLocations->setPalette(colours);
    fPnlLocations->hide();
    fPnlZip->show();
    fLvZipCodes->setFocus();
    fGbZipDetails->hide();
    QString storedCode;
    if (CurrentSearch() != nullptr) {
        const TVLock lock(fSearch->CriticalSection());
        storedCode = fSearch->ZIPCode();
    }
    const QSignalBlocker quiet(fLvZipCodes);
    fLvZipCodes->setUpdatesEnabled(false);
    fLvZipCodes->clear();
    QTreeWidgetItem* selected = nullptr;
    if (fServices.ZIPCodes != nullptr) {
        int rows = 0;
        for (const TZipCode* code : fServices.ZIPCodes->FindCodesStartingWith(typed)) {
            if (rows == kZipRowsBeforeMore) {
                fLvZipCodes->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("more..."))));
                break;
            }
            auto* row = new QTreeWidgetItem(QStringList{code->Code(), code->City(), code->StateName()});
            row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(code)));
            fLvZipCodes->addTopLevelItem(row);
            if (code->Code() == storedCode) {
                selected = row;
            }
            ++rows;
        }
    }
    fLvZipCodes->setUpdatesEnabled(true);
    if (selected != nullptr) {
        fLvZipCodes->setCurrentItem(selected);
        selected->setSelected(true);
        fLvZipCodes->scrollToItem(selected);
    }
    if (selected != nullptr) {
        LvZipCodesSelectItem();
    }
}

void TCriteriaPanels::LvZipCodesSelectItem() {
    if (QCoreApplication::closingDown()) {
        return;
    }
    fGbZipDetails->hide();
    const QList<QTreeWidgetItem*> selected = fLvZipCodes->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const auto* code =
        reinterpret_cast<const TZipCode*>(selected.first()->data(0, Qt::UserRole).value<quintptr>());
    if (code == nullptr) {
        return;
    }
    fLblZipCode->setText(code->Code() + QLatin1Char(' '));
    fLblZipState->setText(code->StateName() + QLatin1Char(' '));
    fLblZipCountry->setText(code->Country() + QLatin1Char(' '));
    fLblZipCity->setText(code->City() + QLatin1Char(' '));
    fGbZipDetails->show();
    if (CurrentSearch() != nullptr) {
        SetSearchZipCode(*fSearch, QString());
    }
}

void TCriteriaPanels::ClearZipList() {
    const QSignalBlocker quiet(fLvZipCodes);
    fLvZipCodes->clear();
    fGbZipDetails->hide();
}

// ---------------------------------------------------------------------------------------------
// Range, pages, dates

void TCriteriaPanels::RangeTrackBarChange() {
    fGbRange->setTitle(kRangeCaption.arg(fTbRange->value()));
    if (fSeRange->value() != fTbRange->value()) {
        const QSignalBlocker quiet(fSeRange);
        fSeRange->setValue(fTbRange->value());
    }
}

void TCriteriaPanels::RangeBoxChange() {
    if (fTbRange->value() != fSeRange->value()) {
        fTbRange->setValue(fSeRange->value());
    }
    if (fSeRange->value() != fTbRange->value()) {
        const QSignalBlocker quiet(fSeRange);
        fSeRange->setValue(fTbRange->value());
    }
}

void TCriteriaPanels::PagesValueChanged(int aValue) {
    if (!fSearchChanging && aValue >= 1 && aValue <= 25) {
        fPagesPosition = aValue;
    }
}

void TCriteriaPanels::PagesEditingFinished() {
    if (fSearchChanging) {
        return;
    }
    const int value = fSePages->value();
    if (value < 1 || value > 25) {
        fSePages->setValue(fPagesPosition);
        UiHooks().ShowError(kPagesError);
        return;
    }
    fPagesPosition = value;
}

void TCriteriaPanels::FromDateTicked(bool aChecked) {
    if (aChecked) {
        fCbLastDays->setChecked(false);
        fCbDaysOld->setChecked(false);
        if (!fSearchChanging) {
            const QSignalBlocker quiet(fDtFrom);
            fDtFrom->setDateTime(fCbToDate->isChecked() && fDtTo->date() < Today()
                                     ? fDtTo->dateTime()
                                     : QDateTime::currentDateTime());
        }
    }
    UpdateControlStates();
}

void TCriteriaPanels::ToDateTicked(bool aChecked) {
    if (aChecked) {
        fCbLastDays->setChecked(false);
        fCbDaysOld->setChecked(false);
        if (!fSearchChanging) {
            const QSignalBlocker quiet(fDtTo);
            fDtTo->setDateTime(fCbFromDate->isChecked() && fDtFrom->date() > Today()
                                   ? fDtFrom->dateTime()
                                   : QDateTime::currentDateTime());
        }
    }
    UpdateControlStates();
}

void TCriteriaPanels::LastDaysTicked(bool aChecked) {
    if (aChecked) {
        fCbFromDate->setChecked(false);
        fCbToDate->setChecked(false);
        fCbDaysOld->setChecked(false);
    }
    UpdateControlStates();
}

void TCriteriaPanels::DaysOldTicked(bool aChecked) {
    if (aChecked) {
        fCbFromDate->setChecked(false);
        fCbToDate->setChecked(false);
        fCbLastDays->setChecked(false);
    }
    UpdateControlStates();
}

void TCriteriaPanels::FromDateChanged() {
    if (fSearchChanging || !fCbFromDate->isChecked()) {
        return;
    }
    const QDate from = fDtFrom->date();
    if (fCbToDate->isChecked() && from > fDtTo->date()) {
        {
            const QSignalBlocker quiet(fDtFrom);
            fDtFrom->setDateTime(fDtTo->dateTime());
        }
        UiHooks().ShowWarning(kFromAfterTo);
    } else if (from > Today()) {
        {
            const QSignalBlocker quiet(fDtFrom);
            fDtFrom->setDateTime(QDateTime::currentDateTime());
        }
        UiHooks().ShowWarning(kFromInFuture);
    }
}

void TCriteriaPanels::ToDateChanged() {
    if (fSearchChanging || !fCbToDate->isChecked() || !fCbFromDate->isChecked()) {
        return;
    }
    if (fDtTo->date() < fDtFrom->date()) {
        {
            const QSignalBlocker quiet(fDtTo);
            fDtTo->setDateTime(fDtFrom->dateTime());
        }
        UiHooks().ShowWarning(kToBeforeFrom);
    }
}

// ---------------------------------------------------------------------------------------------
// Keywords and the Craigslist flags

void TCriteriaPanels::CraigslistFlagTicked(QCheckBox* aBox, const QString& aQuestion) {
    if (fSearchChanging) {
        return;
    }
    if (!UiHooks().Confirm(aQuestion)) {
        const QSignalBlocker quiet(aBox);
        aBox->setChecked(false);
    }
}

void TCriteriaPanels::ApplyBrowseCategoriesDependencies() {
    const bool keywordsOn = !fCbBrowseCategories->isChecked();
    fCbHasImage->setEnabled(keywordsOn);
    fCbOnlyTitles->setEnabled(keywordsOn);
    fGbKeywords->setEnabled(keywordsOn);
    fMemoKeywords->setEnabled(keywordsOn);
    for (auto& [caption, button] : fKeywordButtons) {
        button->setEnabled(keywordsOn);
    }
    if (keywordsOn) {
        if (fMemoKeywords->toPlainText() == kBrowsingNotice) {
            QString keywords = fKeywordsShown;
            if (CurrentSearch() != nullptr) {
                keywords = fSearch->NonValidatedKeywords();
            }
            fMemoKeywords->setPlainText(keywords);
        }
    } else {
        fMemoKeywords->setPlainText(kBrowsingNotice);
    }
    fSections.at(csMoreOptions)->setVisible(keywordsOn);
}

QToolButton* TCriteriaPanels::KeywordButton(const QString& aCaption) const {
    auto found = fKeywordButtons.find(aCaption);
    return found == fKeywordButtons.end() ? nullptr : found->second;
}

void TCriteriaPanels::KeywordButtonClick(const QString& aKind) {
    if (aKind.startsWith(QLatin1String("Predefined"))) {
        if (CurrentSearch() != nullptr && OnPredefinedKeywordPatterns) {
            OnPredefinedKeywordPatterns(*fSearch);
        }
        return;
    }
    EditKeywords(*fMemoKeywords, aKind);
}

void EditKeywords(QPlainTextEdit& aMemo, const QString& aKind) {
    QTextCursor cursor = aMemo.textCursor();
    const QString selection = cursor.selectedText();
    const bool none = selection.isEmpty();
    QString replacement;
    int caretBack = 0;
    if (aKind == QLatin1String("OR")) {
        replacement = none ? QStringLiteral(" | ") : OrOfSelection(selection);
    } else if (aKind == QLatin1String("NOT")) {
        replacement = QLatin1Char('-') + selection;
    } else if (aKind == QLatin1String("PHRASE")) {
        replacement = QLatin1Char('"') + selection + QLatin1Char('"');
        caretBack = none ? 1 : 0;
    } else if (aKind == QLatin1String("GROUP")) {
        replacement = QLatin1Char('(') + selection + QLatin1Char(')');
        caretBack = none ? 1 : 0;
    }
    cursor.insertText(replacement);
    if (caretBack > 0) {
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, caretBack);
    }
    aMemo.setTextCursor(cursor);
    aMemo.setFocus();
}

const std::vector<TKeywordButtonDef>& KeywordButtonDefs() {
    static const std::vector<TKeywordButtonDef> defs{
        {"btnKeywordPatterns", "Predefined keyword patterns", ""},
        {"btnKeywordsOR", "OR", "The first term OR the second"},
        {"btnKeywordsNOT", "NOT", "Excludes the selected term"},
        {"btnKeywordsPHRASE", "PHRASE", "Makes a phrase of the selected keywords"},
        {"btnKeywordsGROUP", "GROUP", "Groups the selected terms together"},
    };
    return defs;
}

void TCriteriaPanels::AdjustKeywordsPanel(int aTextLength) {
    QWidget* body = fSections.at(csKeywords)->Body();
    const bool large = fMemoKeywords->hasFocus() || aTextLength > 100;
    const int target = large ? kKeywordsPanelLarge : kKeywordsPanelSmall;
    if (body->height() == target && body->minimumHeight() == target) {
        return;
    }
    body->setFixedHeight(target);
    fMemoKeywords->setVerticalScrollBarPolicy(large ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------------------------------------
// The pane

void TCriteriaPanels::SectionExpanded(TSectionId aSection) {
    for (auto& [id, section] : fSections) {
        if (id != aSection && id != csWebsites) {
            const QSignalBlocker quiet(section);
            section->SetExpanded(false);
        }
    }
    fScroll->verticalScrollBar()->setValue(0);
    switch (aSection) {
    case csCategories:
        fTvCategories->setFocus();
        break;
    case csMoreOptions:
        fGrid->setFocus();
        break;
    case csLocations:
        if (!fPnlLocations->isHidden()) {
            fPnlLocations->updateGeometry();
            fTvLocations->setFocus();
        }
        break;
    default:
        break;
    }
}

void TCriteriaPanels::ExpandSection(TSectionId aSection) {
    TCriteriaSection* section = fSections.at(aSection);
    if (section->IsExpanded()) {
        SectionExpanded(aSection);
    } else {
        section->SetExpanded(true);
    }
}

bool TCriteriaPanels::IsSectionExpanded(TSectionId aSection) const {
    return fSections.at(aSection)->IsExpanded();
}

QWidget* TCriteriaPanels::SectionWidget(TSectionId aSection) const {
    return fSections.at(aSection);
}

void TCriteriaPanels::OnCriteriaHideShow() {
    QPointer<TCriteriaPanels> guard(this);
    Synch().SynchronizeNonBlocking(
        QStringLiteral("TformMain.OnCriteriaHideShow"),
        [guard](const QString&) {
            if (guard) {
                guard->CriteriaHideShowNow();
            }
        },
        QString(), 0, true, true, false, false);
}

void TCriteriaPanels::CriteriaHideShowNow() {
    setUpdatesEnabled(false);
    if (fCollapsedWidth != 0) {
        const int width = fCollapsedWidth < 50 ? kExpandedWidth : fCollapsedWidth;
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        resize(width, height());
        if (OnPaneWidth) {
            OnPaneWidth(width);
        }
        fCollapsedWidth = 0;
        fBtnCollapse->setArrowType(Qt::LeftArrow);
        fLblHeader->setText(kHeaderCaption);
        fPnlFooter->show();
        if (fPnlReadOnly->isHidden()) {
            fShortcutStrip->hide();
            fScroll->show();
            static const TSectionId bySlot[] = {csKeywords, csLocations, csCategories, csMoreOptions, csMisc};
            const int slot = fShortcutStrip->currentIndex();
            if (slot >= 0 && slot < 5) {
                ExpandSection(bySlot[slot]);
            }
            fSections.at(csWebsites)->SetExpanded(true);
            fShortcutStrip->setCurrentIndex(-1);
        }
    } else {
        fCollapsedWidth = qMax(1, width());
        setFixedWidth(kCollapsedWidth);
        if (OnPaneWidth) {
            OnPaneWidth(kCollapsedWidth);
        }
        fBtnCollapse->setArrowType(Qt::RightArrow);
        fLblHeader->clear();
        fScroll->hide();
        fPnlFooter->hide();
        if (fPnlReadOnly->isHidden()) {
            const QSignalBlocker quiet(fShortcutStrip);
            fShortcutStrip->setCurrentIndex(-1);
            fShortcutStrip->show();
        }
    }
    fLblReadOnly->setVisible(!IsCollapsed());
    if (fServices.Settings != nullptr) {
        fServices.Settings->SetCriteriaHidden(IsCollapsed());
        fServices.Settings->SaveSettings();
    }
    setUpdatesEnabled(true);
    if (CurrentSearch() != nullptr) {
        const TVLock lock(fSearch->CriticalSection());
        UpdateIgnoredResultsPanel(CurrentSearch());
    }
}

void TCriteriaPanels::ApplyCriteriaHidden(bool aHidden) {
    if (aHidden != IsCollapsed()) {
        CriteriaHideShowNow();
    }
}

void TCriteriaPanels::UpdateIgnoredResultsPanel(TSearch* aSearch) {
    const int count = aSearch != nullptr ? aSearch->DeletedResults().Count() : 0;
    fPnlIgnored->setVisible(!IsCollapsed() && aSearch != nullptr && count > 0);
    fLblIgnored->setText(QString::number(count) + kIgnoredSuffix);
}

void TCriteriaPanels::ClearAllFields() {
    fMemoKeywords->clear();
    for (QCheckBox* box : {fCbHasImage, fCbOnlyTitles, fCbBrowseCategories}) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    ApplyBrowseCategoriesDependencies();
    fMemoKeywords->clear();
    fHiddenZipCode.clear();
    fEdtSearchLocations->SetText(QString());
    fCbOnlyTopLevel->setChecked(false);
    for (QTreeWidget* tree : {fTvLocations, fTvCategories}) {
        tree->setUpdatesEnabled(false);
        for (QTreeWidgetItem* node : AllNodes(*tree)) {
            SetNodeState(node, tcsUnticked);
        }
        tree->setUpdatesEnabled(true);
    }
    if (TLocationStateHash* hash = LocationsTreeHash(CurrentSearch())) {
        hash->clear();
    }
    RefreshCustomOptionsAndHints();
    bool hasLocations = false;
    bool hasCategories = false;
    CheckLocationsAndCategories(CurrentSearch(), hasLocations, hasCategories);
}

void TCriteriaPanels::SetReadOnlyNoticeVisible(bool aVisible) {
    fPnlReadOnly->setVisible(aVisible);
    fScroll->setVisible(!aVisible && !IsCollapsed());
    if (aVisible) {
        fShortcutStrip->hide();
    } else if (IsCollapsed()) {
        fShortcutStrip->show();
    }
}

void TCriteriaPanels::SetSearchingState(bool aSearching) {
    fBtnStartSearch->setText(aSearching ? QStringLiteral("Stop search") : QStringLiteral("Start search"));
    fBtnStartSearch->setIcon(style()->standardIcon(aSearching ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    fBtnStartSearch->setProperty("tag", aSearching ? 1 : 0);
}

void TCriteriaPanels::UpdateControlStates() {
    fDtFrom->setEnabled(fCbFromDate->isChecked());
    fDtTo->setEnabled(fCbToDate->isChecked());
    fSeLastDays->setEnabled(fCbLastDays->isChecked());
    fSeDaysOld->setEnabled(fCbDaysOld->isChecked());
    const bool empty = fGrid->IsEmpty();
    fGrid->setVisible(!empty);
    fLblNoOptions->setVisible(empty);
}

void TCriteriaPanels::ShowStartHints() {
    if (!fSearchChanging && OnShowStartHints) {
        OnShowStartHints();
    }
}
