/*
 * Builds the Locations section of the criteria pane and moves one search's place ticks, ZIP code,
 * range and top-level flag in and out of it. The search box drives which panel shows: empty or
 * non-numeric text shows the places tree and jumps to the first matching node, while numeric text
 * shows a ZIP list of prefix matches whose selected row fills a details box. Tick states are kept
 * in a per-search hash, built from the search's compressed locations on first Fill and reused
 * after that. The ZIP code given to a search is the visibly selected row's code, else
 * fHiddenZipCode, which only the search currently shown can receive. The slider and the spin box
 * mirror each other, and the slider's value is shown in the range caption.
 */
#include "uLocationsSection.h"

#include "uAdTextUtils.h"
#include "uCriteriaControls.h"
#include "uCriteriaPanels.h"
#include "uLocationsTree.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uVExtEdit.h"
#include "uZipCodes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// %1 is filled with the slider value, so a value of 25 gives "Include places in the range of 25
// miles".
const QString kRangeCaption = QStringLiteral("Include places in the range of %1 miles");
// At most 101 code rows are listed; if a 102nd match exists, a "more..." row without user data
// takes its place and the loop stops.
constexpr int kZipRowsBeforeMore = 101;

} // namespace

TLocationsSection::TLocationsSection(TCriteriaPanels& aPane)
    : fPane(aPane) {
    setObjectName(QStringLiteral("cpLocationsBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    fGbRange = new QGroupBox(kRangeCaption.arg(0), this);
    fGbRange->setObjectName(QStringLiteral("gbRange"));
    auto* rangeLayout = new QHBoxLayout(fGbRange);
    fTbRange = new QSlider(Qt::Horizontal, fGbRange);
    fTbRange->setObjectName(QStringLiteral("tbRange"));
    // Matches the spin box's 0..10000, so each control can take the other's value.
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

    fEdtSearchLocations = new TVExtEdit(this);
    fEdtSearchLocations->setObjectName(QStringLiteral("edtSearchLocations"));
    fEdtSearchLocations->SetSuggestionText(QStringLiteral("city name or zip"));
    connect(fEdtSearchLocations, &QLineEdit::textChanged, this, [this] {
        fHiddenZipCode.clear(); // (Fill sets it again after its own change of the text)
        EdtSearchLocationsChange();
    });
    layout->addWidget(fEdtSearchLocations);

    fPnlLocations = new QWidget(this);
    fPnlLocations->setObjectName(QStringLiteral("pnlLocations"));
    auto* locationsLayout = new QVBoxLayout(fPnlLocations);
    locationsLayout->setContentsMargins(0, 0, 0, 0);
    fTvLocations = new QTreeWidget(fPnlLocations);
    fTvLocations->setObjectName(QStringLiteral("tvLocations"));
    fTvLocations->setHeaderHidden(true);
    fTvLocations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTvLocations->setMinimumHeight(260);
    // Ticks are only applied while a search is shown, and they go into that search's kept hash so
    // they survive switching between searches.
    new TTreeTickFilter(fTvLocations, [this](QTreeWidgetItem* aNode) {
        if (fPane.CurrentSearch() != nullptr) {
            fPane.ToggleNode(aNode, true, true, false, LocationsTreeHash(fPane.CurrentSearch()));
        }
    });
    locationsLayout->addWidget(fTvLocations);
    layout->addWidget(fPnlLocations, 1);

    fPnlZip = new QWidget(this);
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
    // The large code label spans all three detail rows in its own right-hand column.
    details->addWidget(fLblZipCode, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    QFont big = fLblZipCode->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    fLblZipCode->setFont(big);
    details->setColumnStretch(1, 1);
    zipLayout->addWidget(fGbZipDetails);
    // The details stay hidden until a row carrying a code is selected, and the ZIP panel stays
    // hidden until numeric text is typed.
    fGbZipDetails->hide();
    fPnlZip->hide();
    layout->addWidget(fPnlZip, 1);

    fCbOnlyTopLevel = MakeCheckBox(QStringLiteral("cbOnlyTopLevelLocations"),
                                   QStringLiteral("Only search top level locations"), this);
    // Hidden, yet Fill and Store still read and write its state.
    fCbOnlyTopLevel->hide();
    layout->addWidget(fCbOnlyTopLevel);
}

void TLocationsSection::Fill(TSearch& aSearch) {
    fCbOnlyTopLevel->setChecked(aSearch.OnlySearchTopLevelLocations());
    FillTreeStates(aSearch);
    // Read after the tick states are restored, because the ticks decide whether the ZIP code goes
    // into the box or is kept hidden.
    const bool anyLocation = AnyNodeSelected(*fTvLocations);
    // The ZIP rows of the search shown before must not reach this one.
    ClearZipList();
    // For example, a search with ticked places and ZIP "12345" shows an empty box while
    // fHiddenZipCode keeps "12345", so Store writes it back unchanged.
    fEdtSearchLocations->SetText(anyLocation ? QString() : aSearch.ZIPCode());
    EdtSearchLocationsChange();
    fHiddenZipCode = anyLocation ? aSearch.ZIPCode() : QString();
    // QSlider emits valueChanged only on a real change, so the explicit call refreshes the caption
    // and box even when the distance equals the previous search's.
    fTbRange->setValue(aSearch.Distance());
    RangeTrackBarChange();
}

// Restores a known search's ticks from its hash; otherwise unticks everything, creates the hash
// and replays the search's compressed locations into it through ToggleNode.
void TLocationsSection::FillTreeStates(TSearch& aSearch) {
    // Repaints are suspended while every node is set, and re-enabled below.
    fTvLocations->setUpdatesEnabled(false);
    const std::vector<QTreeWidgetItem*> nodes = AllNodes(*fTvLocations);
    // The lookup goes through weak_from_this, so the key is tied to the search's shared ownership
    // rather than its address.
    auto found = fLocationsTreeHashes.find(aSearch.weak_from_this());
    if (found != fLocationsTreeHashes.end()) {
        for (QTreeWidgetItem* node : nodes) {
            // A place missing from the hash is shown unticked.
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
            // The lock is held only while the location list is copied, so ToggleNode below runs
            // without it.
            const TVLock lock(aSearch.CriticalSection());
            locations = aSearch.CompressedLocations();
        }
        const QSet<const TPlace*> wanted(locations.begin(), locations.end());
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (wanted.contains(NodePlace(*it))) {
                fPane.ToggleNode(*it, false, true, true, &hash);
            }
        }
        // Collapsing happens only on the first build; later visits keep the tree's expansion as it
        // was.
        fTvLocations->collapseAll();
    }
    fTvLocations->setUpdatesEnabled(true);
    if (!nodes.empty()) {
        // Scrolling to the last node and then the first leaves the top of the tree in view.
        fTvLocations->scrollToItem(nodes.back());
        fTvLocations->scrollToItem(nodes.front());
    }
}

// Without aStoreTree the search's locations and their changed flag are left as they were; with it,
// LocationsChanged is set only if at least one location is ticked.
void TLocationsSection::Store(TSearch& aSearch, bool aStoreTree) const {
    aSearch.SetOnlySearchTopLevelLocations(fCbOnlyTopLevel->isChecked());
    if (aStoreTree) {
        const std::vector<TPlace*> locations = GetCompressedLocations(CheckedTree(*fTvLocations));
        aSearch.SetCompressedLocations(locations);
        aSearch.SetLocationsChanged(!locations.empty());
    }
    aSearch.SetZIPCode(ZipCodeFor(aSearch));
    aSearch.SetDistance(fTbRange->value());
}

void TLocationsSection::Clear() {
    for (QTreeWidgetItem* node : AllNodes(*fTvLocations)) {
        SetNodeState(node, tcsUnticked);
    }
    fEdtSearchLocations->SetText(QString());
    fHiddenZipCode.clear();
    ClearZipList();
}

void TLocationsSection::ClearFields() {
    fHiddenZipCode.clear();
    fEdtSearchLocations->SetText(QString());
    fCbOnlyTopLevel->setChecked(false);
    fTvLocations->setUpdatesEnabled(false);
    for (QTreeWidgetItem* node : AllNodes(*fTvLocations)) {
        SetNodeState(node, tcsUnticked);
    }
    fTvLocations->setUpdatesEnabled(true);
}

void TLocationsSection::FocusTree() {
    if (!fPnlLocations->isHidden()) {
        fPnlLocations->updateGeometry();
        fTvLocations->setFocus();
    }
}

// Picks the ZIP object in order: aCode if given, else the visibly selected row, else the hidden
// code of the shown search. It is reset to null first, so a failed lookup or no source leaves
// none, and the search's lock is held throughout.
void TLocationsSection::SetSearchZipCode(TSearch& aSearch, const QString& aCode) {
    const TZIPCodes* codes = fPane.Services().ZIPCodes;
    const TVLock lock(aSearch.CriticalSection());
    aSearch.SetZIPCodeObject(nullptr);
    if (!aCode.isEmpty()) {
        aSearch.SetZIPCodeObject(codes != nullptr ? codes->GetCode(aCode) : nullptr);
    } else if (const TZipCode* selected = GetSelectedZipCode()) {
        aSearch.SetZIPCodeObject(selected);
    } else if (const QString hidden = ZipCodeFor(aSearch); !hidden.isEmpty() && codes != nullptr) {
        aSearch.SetZIPCodeObject(codes->GetCode(hidden));
    }
}

QString TLocationsSection::ZipCodeFor(const TSearch& aSearch) const {
    // Only a ZIP row the user can see counts: the rows of a search shown earlier stay in the hidden list.
    if (const TZipCode* zip = GetSelectedZipCode()) {
        return zip->Code();
    }
    // Any search other than the one shown gets an empty code, because the hidden code belongs only
    // to the shown search.
    return &aSearch == fPane.CurrentSearch() ? fHiddenZipCode : QString();
}

const TZipCode* TLocationsSection::GetSelectedZipCode() const {
    // A selection left in a hidden list or with hidden details does not count.
    if (fPnlZip->isHidden() || fGbZipDetails->isHidden()) {
        return nullptr;
    }
    const QList<QTreeWidgetItem*> selected = fLvZipCodes->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    // The row holds the code pointer stored as quintptr; the "more..." row has no data and yields
    // null.
    return reinterpret_cast<const TZipCode*>(selected.first()->data(0, Qt::UserRole).value<quintptr>());
}

void TLocationsSection::DropLocationsTreeHash(const TSearch* aSearch) {
    if (aSearch != nullptr) {
        fLocationsTreeHashes.erase(aSearch->weak_from_this());
    }
}

// Null when there is no search or no states are kept for it; the result points into the map and
// stays valid only until that entry is erased.
TLocationStateHash* TLocationsSection::LocationsTreeHash(const TSearch* aSearch) {
    if (aSearch == nullptr) {
        return nullptr;
    }
    auto found = fLocationsTreeHashes.find(aSearch->weak_from_this());
    return found == fLocationsTreeHashes.end() ? nullptr : &found->second;
}

void TLocationsSection::DropExpiredHashes() {
    // Removes the entries whose search has no owner left.
    std::erase_if(fLocationsTreeHashes, [](const auto& aEntry) { return aEntry.first.expired(); });
}

// Three cases: empty text shows the tree; non-numeric text searches the tree; numeric text
// rebuilds the ZIP list.
void TLocationsSection::EdtSearchLocationsChange() {
    if (fEdtSearchLocations->IsEmpty()) {
        fPnlZip->hide();
        fPnlLocations->show();
        return;
    }
    const QString typed = fEdtSearchLocations->text().trimmed();
    bool isNumber = false;
    typed.toULongLong(&isNumber);
    // The '+' prefix is excluded, so "+123" searches the tree while "02134" lists ZIP codes.
    isNumber = isNumber && !typed.startsWith(QLatin1Char('+'));
    QPalette colours = fEdtSearchLocations->palette();
    if (!isNumber) {
        fPnlZip->hide();
        fPnlLocations->show();
        QTreeWidgetItem* match = nullptr;
        // Finds the first node, in ForEachNode order, whose caption contains the untrimmed text
        // case-sensitively; the text turns red when there is none.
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
    // The current search's stored code is read under its lock so its row can be preselected.
    if (TSearch* search = fPane.CurrentSearch()) {
        const TVLock lock(search->CriticalSection());
        storedCode = search->ZIPCode();
    }
    // The blocker lasts to the end of the method, so neither the rebuild nor the preselection
    // fires LvZipCodesSelectItem; it is called once explicitly below.
    const QSignalBlocker quiet(fLvZipCodes);
    fLvZipCodes->setUpdatesEnabled(false);
    fLvZipCodes->clear();
    QTreeWidgetItem* selected = nullptr;
    if (const TZIPCodes* codes = fPane.Services().ZIPCodes) {
        int rows = 0;
        // Rows come from the trimmed text, in the order FindCodesStartingWith returns them.
        for (const TZipCode* code : codes->FindCodesStartingWith(typed)) {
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

// Does nothing while the application is shutting down. Details are hidden first, so an empty
// selection or the "more..." row leaves them hidden; otherwise the labels are filled and the shown
// search takes the selected code.
void TLocationsSection::LvZipCodesSelectItem() {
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
    // Each label gets a trailing space after its value.
    fLblZipCode->setText(code->Code() + QLatin1Char(' '));
    fLblZipState->setText(code->StateName() + QLatin1Char(' '));
    fLblZipCountry->setText(code->Country() + QLatin1Char(' '));
    fLblZipCity->setText(code->City() + QLatin1Char(' '));
    fGbZipDetails->show();
    if (TSearch* search = fPane.CurrentSearch()) {
        SetSearchZipCode(*search, QString());
    }
}

void TLocationsSection::ClearZipList() {
    // Blocked so that clearing does not run LvZipCodesSelectItem and change the shown search's ZIP
    // object.
    const QSignalBlocker quiet(fLvZipCodes);
    fLvZipCodes->clear();
    fGbZipDetails->hide();
}

void TLocationsSection::RangeTrackBarChange() {
    // The caption follows the slider, and the box is updated under a blocker so it does not call
    // RangeBoxChange back.
    fGbRange->setTitle(kRangeCaption.arg(fTbRange->value()));
    if (fSeRange->value() != fTbRange->value()) {
        const QSignalBlocker quiet(fSeRange);
        fSeRange->setValue(fTbRange->value());
    }
}

void TLocationsSection::RangeBoxChange() {
    if (fTbRange->value() != fSeRange->value()) {
        // Moving the slider emits valueChanged, which refreshes the caption through
        // RangeTrackBarChange.
        fTbRange->setValue(fSeRange->value());
    }
    // If the slider ended on a different value, the box takes it back without signalling.
    if (fSeRange->value() != fTbRange->value()) {
        const QSignalBlocker quiet(fSeRange);
        fSeRange->setValue(fTbRange->value());
    }
}
