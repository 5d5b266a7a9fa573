#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

// A host's URID map for tests that drive the LV2 entry points directly: a number per URI, handed
// out in order.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this,
                           [] (LV2_URID_Map_Handle h, const char* uri)
                           {
                               auto& known = static_cast<UridMap*> (h)->ids;
                               return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                           } };

    LV2_URID operator() (const char* uri) { return feature.map (feature.handle, uri); }
};
