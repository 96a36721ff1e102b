/*
 * Each setter resets the addresses below it: a new base address replaces the page address, and
 * that replaces the requested address.
 */
#include "uSearchLink.h"

TSearchLink::TSearchLink(const QString& aBaseLink) {
    SetBaseLink(aBaseLink);
}

void TSearchLink::SetBaseLink(const QString& aValue) {
    fBaseLink = aValue;
    SetLinkWithPage(aValue);
}

void TSearchLink::SetLinkWithPage(const QString& aValue) {
    fLinkWithPage = aValue;
    fLinkWithPageAndRandom = aValue;
}
