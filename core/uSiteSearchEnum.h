// The fifteen searched sites, in the order every per-site table of the program uses.
#pragma once

enum TSiteSearchEnum : int {
    ssCraigslist = 0,
    ssBackpage,
    ssOodle,
    ssEBay,
    ssCarsCom,
    ssAutotrader,
    ssBoattrader,
    ssBoatsCom,
    ssEbayMotors,
    ssLostMyDoggie,
    ssFidoFinder,
    ssTabbyTracker,
    ssFoundAndLostPets,
    ssLostPetAtlas,
    ssClassifiedAds
};

constexpr int kSiteSearchCount = ssClassifiedAds + 1;
