// The one table of the site engines: which site search each site gets, and the site places the
// places and categories files carry for the sites that have their own.
#pragma once

#include "uSiteSearchEnum.h"

#include <memory>

class TBaseSiteSearch;
class TSearch;

// Registers the site places of every site with an engine and makes the lost-pet pick lists; call
// once before the places or categories are read (the session does at its creation). Calling it
// again changes nothing.
void RegisterSiteEngines();

// The site search of aSite for aParent; nullptr for a site without an engine.
std::unique_ptr<TBaseSiteSearch> CreateSiteSearch(TSearch& aParent, TSiteSearchEnum aSite);
