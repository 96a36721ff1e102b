// The fifteen searched sites, numbered 0 to 14; the number indexes engines, shared HTTP clients,
// site hosts and stored site searches.
#pragma once

enum TSiteSearchEnum : int {
    ssCraigslist = 0,
    ssBackpage = 1,
    ssOodle = 2,
    ssEBay = 3,
    ssCarsCom = 4,
    ssAutotrader = 5,
    ssBoattrader = 6,
    ssBoatsCom = 7,
    ssEbayMotors = 8,
    ssLostMyDoggie = 9,
    ssFidoFinder = 10,
    ssTabbyTracker = 11,
    ssFoundAndLostPets = 12,
    ssLostPetAtlas = 13,
    ssClassifiedAds = 14,
};

inline constexpr int kSiteCount = 15;

inline constexpr bool IsValidSite(int aSite) {
    return aSite >= 0 && aSite < kSiteCount;
}
