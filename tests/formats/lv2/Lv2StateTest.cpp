// The LV2 entry points' state restore, driven in process, with texts a host or a damaged session
// may hand it.
#include "Parameters.h"
#include "formats/lv2/Lv2Ports.h"
#include "formats/lv2/UridMap.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <string>
#include <vector>

namespace
{
// Plays the host's side of LV2 state saving in process. A Session is the host's storage for one
// text value, and the fixture hands a fresh one to each save or restore call of its plug-in
// instance; the callbacks get it back through the opaque handle. The test saves again after each
// refused text, so an equal result shows that the refusal changed nothing.
struct Session
{
    std::string text;
    LV2_URID type;
    LV2_URID key;

    static LV2_State_Status store (LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size,
                                   std::uint32_t, std::uint32_t)
    {
        // The size counts the terminating null, which retrieve adds back: the 7 characters of
        // "12.AAAA" travel as 8 bytes.
        static_cast<Session*> (handle)->text.assign (static_cast<const char*> (value), size - 1);
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        auto& session = *static_cast<Session*> (handle);
        // Null tells the plug-in that nothing is stored under this key.
        if (key != session.key)
            return nullptr;
        *size = session.text.size() + 1;
        *type = session.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // Points into the Session, which lives on restore()'s stack until the plug-in's call has
        // returned.
        return session.text.c_str();
    }
};

class Lv2State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = descriptor->instantiate (descriptor, 48000.0, "", features);
        ASSERT_NE (plugin, nullptr);
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        ASSERT_NE (state, nullptr);
    }
    void TearDown() override { descriptor->cleanup (plugin); }

    std::string save()
    {
        Session session { {}, map (LV2_ATOM__String), map (lv2::stateKey) };
        EXPECT_EQ (state->save (plugin, Session::store, &session, 0, nullptr), LV2_STATE_SUCCESS);
        return session.text;
    }

    LV2_State_Status restore (const std::string& text)
    {
        Session session { text, map (LV2_ATOM__String), map (lv2::stateKey) };
        return state->restore (plugin, Session::retrieve, &session, 0, nullptr);
    }

    // One map serves the plug-in and each Session, so the same URI gives both sides the same
    // number.
    UridMap map;
    const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
    // The null ends the list.
    const LV2_Feature* features[2] { &mapFeature, nullptr };
    const LV2_Descriptor* descriptor = lv2_descriptor (0);
    LV2_Handle plugin = nullptr;
    const LV2_State_Interface* state = nullptr;
};
} // namespace

// The byte count before the dot went to an int parser that overflows on "-2147483648" and to an
// allocation of whatever it said; such a count is refused and the plug-in keeps its state.
TEST_F (Lv2State, ByteCountsThatAreNotAStateSizeAreRefused)
{
    const auto before = save();
    ASSERT_NE (before.find ('.'), std::string::npos);
    // Negative, too large, missing, without a dot, signed, spaced and exponent counts; 4294967295
    // is the largest 32-bit unsigned value.
    for (const char* text : { "-2147483648.AAAA", "4294967295.AAAA", "999999999.AAAA", "99999999.AAAA", ".AAAA", "12",
                              "+12.AAAA", " 12.AAAA", "1e3.AAAA" })
    {
        EXPECT_EQ (restore (text), LV2_STATE_ERR_UNKNOWN) << text;
        EXPECT_EQ (save(), before) << text;
    }
    // A restore that refused everything would pass the loop, so a real state must still be
    // accepted.
    EXPECT_EQ (restore (before), LV2_STATE_SUCCESS);
    EXPECT_EQ (save(), before);
}
