// "Choose a search": picks another campaign of the user's list (the wizard copies its places and
// categories from it).
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class TSearch;

class TformChooseSearch : public QDialog {
    Q_OBJECT
public:
    explicit TformChooseSearch(QWidget* aParent = nullptr);

    // Lists aSearches except aSearchToSkip, the first preselected; true on OK with a campaign chosen
    // (then in fSearchChosen).
    bool Execute(const std::vector<std::shared_ptr<TSearch>>& aSearches, const TSearch* aSearchToSkip);
    void accept() override;

    std::shared_ptr<TSearch> fSearchChosen;
    QComboBox* cboxSearches = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    std::vector<std::shared_ptr<TSearch>> fListed;
};
