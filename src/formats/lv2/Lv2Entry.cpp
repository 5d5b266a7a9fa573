// The LV2 entry points: the plug-in's and its user interface's descriptors, glue to
// lv2::Plugin and lv2::Ui.
#include "formats/lv2/Lv2Plugin.h"
#include "formats/lv2/Lv2Ui.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>
#include <iterator>

namespace
{
// The handle is the pointer that the descriptor's instantiate function released, so the cast has
// to name exactly that type.
lv2::Plugin& pluginOf (LV2_Handle handle) { return *static_cast<lv2::Plugin*> (handle); }

lv2::Ui& uiOf (LV2UI_Handle handle) { return *static_cast<lv2::Ui*> (handle); }

// The host's flags and features are ignored; the instance behind the handle does the saving.
LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                            const LV2_Feature* const*)
{
    return pluginOf (handle).save (store, state);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               std::uint32_t, const LV2_Feature* const*)
{
    return pluginOf (handle).restore (retrieve, state);
}

// Handed to the host by address from the descriptors' extension lookup, so it has static storage
// and outlives every instance.
const LV2_State_Interface stateInterface { saveState, restoreState };

// One descriptor per variant, alike but for the ports the instance connects.
template <const lv2::PortLayout& layout>
constexpr LV2_Descriptor pluginDescriptor {
    layout.uri,
    [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    { return lv2::Plugin::create (layout, sampleRate, features).release(); },
    [] (LV2_Handle handle, std::uint32_t port, void* data) { pluginOf (handle).connect (port, data); },
    [] (LV2_Handle handle) { pluginOf (handle).activate(); },
    [] (LV2_Handle handle, std::uint32_t frames) { pluginOf (handle).run (frames); },
    [] (LV2_Handle handle) { pluginOf (handle).deactivate(); },
    [] (LV2_Handle handle) { delete &pluginOf (handle); },
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};

// In the order of lv2::variants.
constexpr const LV2_Descriptor* pluginDescriptors[] { &pluginDescriptor<lv2::stereo>, &pluginDescriptor<lv2::mono> };
// Compares the counts only: a variant added to one list alone stops the build, but a different
// order would still compile.
static_assert (std::size (pluginDescriptors) == lv2::variants.size());

// The handle here must be the interface's own, as instantiateUi returned it, because it is cast
// straight to lv2::Ui; the null handle stored in uiResize would not do.
int resizeUi (LV2UI_Feature_Handle handle, int width, int height)
{
    return uiOf (handle).resizeFromHost (width, height);
}

// By the LV2 convention a non-zero result tells the host that the interface has closed and needs
// no more idle calls.
int idleUi (LV2UI_Handle handle) { return uiOf (handle).idle(); }

const LV2UI_Resize uiResize { nullptr, resizeUi };
const LV2UI_Idle_Interface uiIdle { idleUi };

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // Instance access hands over the plug-in's LV2 handle, which in this binary is an lv2::Plugin
    // pointer. It stays null when the host offers no such feature, and the checks below allow for
    // that.
    auto* plugin = static_cast<lv2::Plugin*> (const_cast<void*> (lv2::featureData (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (lv2::featureData (features, LV2_UI__parent));
    // The variant's ports: the instance's own, or those of the plug-in the host names.
    const auto* layout = plugin != nullptr ? &plugin->ports() : lv2::variantOf (pluginUri == nullptr ? "" : pluginUri);
    // These four are required, and the test comes before anything is allocated, so a refusal
    // leaves nothing to free. The plug-in pointer is not among them.
    if (layout == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
        return nullptr;
    // One editor at a time: it belongs to the instance it shows. Without instance access the
    // interface shows the sound through the ports.
    if (plugin != nullptr && plugin->processor().getActiveEditor() != nullptr)
        return nullptr;
    lv2::Ui::Host host;
    host.write = write;
    host.controller = controller;
    // This resize goes from the interface to the host, the opposite way to uiResize, through which
    // the host sizes the interface.
    host.resize = static_cast<const LV2UI_Resize*> (lv2::featureData (features, LV2_UI__resize));
    host.touch = static_cast<const LV2UI_Touch*> (lv2::featureData (features, LV2_UI__touch));
    host.map = static_cast<LV2_URID_Map*> (const_cast<void*> (lv2::featureData (features, LV2_URID__map)));
    // Owned by the host from the return on, through the handle; the descriptor's cleanup function
    // deletes it.
    auto* ui = new lv2::Ui (*layout, plugin, host, parent);
    *widget = ui->widget();
    return ui;
}

const LV2UI_Descriptor uiDescriptor {
    lv2::uiUri,
    instantiateUi,
    [] (LV2UI_Handle handle) { delete &uiOf (handle); },
    [] (LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    { uiOf (handle).portEvent (port, size, format, buffer); },
    [] (const char* uri) -> const void*
    {
        // Compared by text, since the host passes its own copy of the URI.
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &uiIdle;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &uiResize;
        return nullptr;
    },
};
} // namespace

extern "C"
{
    // Hosts count up from 0 until they get null: 0 gives stereo, 1 gives mono and 2 ends the list.
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
    {
        return index < std::size (pluginDescriptors) ? pluginDescriptors[index] : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
    {
        // One interface descriptor serves both variants; instantiateUi picks the ports.
        return index == 0 ? &uiDescriptor : nullptr;
    }
}
