// The one place that knows which site has an engine: every search makes its site searches here.
#pragma once

#include "uSiteSearchEnum.h"

#include <memory>

class TBaseSiteSearch;
class TSearch;

// The site search of aSite for aParent; nothing for a site without an engine.
std::unique_ptr<TBaseSiteSearch> CreateSiteSearch(TSearch& aParent, TSiteSearchEnum aSite);
