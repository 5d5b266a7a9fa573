#pragma once

#include <tuple>

namespace family::dsp
{
// A function's last result, worked out again only when its arguments change. Hosts hand a plug-in
// the same controls on nearly every block, and the same arguments give the same result. Arguments
// are compared with ==, so one that is not a number is always worked out again.
template <typename Result, typename... Arguments>
class LastResult
{
public:
    template <typename Function>
    Result operator() (Function&& function, Arguments... arguments) noexcept
    {
        const std::tuple<Arguments...> now { arguments... };
        if (! (known && now == last))
        {
            result = function (arguments...);
            last = now;
            known = true;
        }
        return result;
    }

private:
    std::tuple<Arguments...> last {};
    Result result {};
    bool known = false;
};
} // namespace family::dsp
