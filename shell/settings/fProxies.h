// The list of the user's proxies with their editor and the import from a delimited file. However it
// closes, the list is saved to the store and the running forward proxy is told to read it again.
#pragma once

#include "uForwardProxyControl.h"
#include "uProxy.h"
#include "uProxyTests.h"

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TObjectsStorage;
class TProxyContainer;
class TformImportProxies;
class TformProxySettings;

// What the proxy windows work on; the session's objects, which outlive the windows.
struct TProxiesWindowEnv {
    TProxyContainer* Proxies = nullptr;
    TObjectsStorage* Store = nullptr;
    TForwardProxyControl ForwardProxy;
    TProxyTestEndpoints TestEndpoints;
};

class TformProxies : public QDialog {
    Q_OBJECT
public:
    static inline const QString kRefreshFailed = QStringLiteral(
        "Could not refresh proxies in the forward proxy. The following error was returned: \r\n\r\n");

    TformProxies(QWidget* aParent, TProxiesWindowEnv aEnv);
    ~TformProxies() override;

    // Shows the list modally; the list is saved and the forward proxy refreshed when it closes.
    void Execute();
    // Empties the list and adds a row per proxy of the container.
    void FillList();
    // The proxy of a row.
    std::shared_ptr<TProxy> ProxyOf(const QTreeWidgetItem* aItem) const;
    void UpdateActions();

    TformProxySettings& Editor() const { return *fEditor; }
    TformImportProxies& ImportWindow() const { return *fImport; }

    // The commands.
    void actNewProxyExecute();
    void actEditProxyExecute();
    void actDeleteProxyExecute();
    void actEnableExecute(bool aEnable);
    void actDisableAllProblematicExecute();
    void btnImportClick();

    QTreeWidget* lvProxies = nullptr;
    QToolBar* tbProxies = nullptr;
    QAction* actNewProxy = nullptr;
    QAction* actEditProxy = nullptr;
    QAction* actDeleteProxy = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actEnable = nullptr;
    QAction* actDisable = nullptr;
    QAction* actDisableAllProblematic = nullptr;
    QPushButton* btnImport = nullptr;
    QMenu* pmProxies = nullptr;

public slots:
    // Every way of closing ends here: the save and the refresh follow.
    void done(int aResult) override;

private:
    void FillRow(QTreeWidgetItem& aItem, const TProxy& aProxy) const;
    std::vector<std::shared_ptr<TProxy>> SelectedProxies() const;
    void SaveAndRefresh();

    TProxiesWindowEnv fEnv;
    TformProxySettings* fEditor = nullptr;
    TformImportProxies* fImport = nullptr;
    std::vector<std::shared_ptr<TProxy>> fRows; // the row's index in the list is its index here
};

// The usage column's text: "HTTP", "SMTP", "HTTP & SMTP" or empty.
QString ProxyUsageText(const TProxy& aProxy);
