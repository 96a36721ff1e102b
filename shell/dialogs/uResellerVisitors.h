// Window visitors: adapt some windows of a reseller's build as they are shown. The one visitor in
// use hides the alerts window's item for changing the notification address; every other window
// is left as it is. The list can be switched off by a setting (then no window is changed).
#pragma once

#include <memory>
#include <vector>

class QWidget;

class TResellerVisitorBase {
public:
    virtual ~TResellerVisitorBase() = default;
    virtual void VisitForm(QWidget& aForm) = 0;
};

class TResellerVisitorId5 : public TResellerVisitorBase {
public:
    void VisitForm(QWidget& aForm) override;
};

class TResellerVisitors {
public:
    // aEnabled: the reseller build's visitors are in use (the setting ResellerVisitors).
    explicit TResellerVisitors(bool aEnabled);
    // Lets every visitor adapt aForm.
    void VisitForm(QWidget& aForm) const;
    bool Enabled() const { return !fVisitors.empty(); }

private:
    std::vector<std::unique_ptr<TResellerVisitorBase>> fVisitors;
};
