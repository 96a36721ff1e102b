// What the core needs of the main window and of the results view given to a search run. The shell
// implements both; the core stays free of widgets.
#pragma once

#include <QString>

class TSearch;

// The results view that a running search adds its new results to.
class ISearchResultsView {
public:
    virtual ~ISearchResultsView() = default;
    // Whether the view shows aSearch right now. Called from site threads: it must be thread-safe.
    virtual bool ShowsSearch(const TSearch& aSearch) const = 0;
};

class ISearchWindow {
public:
    virtual ~ISearchWindow() = default;
    // Opens an http or https address in the user's browser; called on the UI thread.
    virtual void OpenUrl(const QString& aURL) = 0;
};
