// zu-parameters: prints the plug-in's parameter table, one parameter a line, tab-separated:
//   id  name  kind  start  end  step  skew  default  unit  choices (separated by '|')
// Scripts that check a built bundle compare what it offers with this.
#include "Parameters.h"

#include <cstdio>

namespace
{
const char* kindName (params::Kind kind)
{
    switch (kind)
    {
        case params::Kind::choice:
            return "choice";
        case params::Kind::number:
            return "number";
        case params::Kind::toggle:
            return "toggle";
    }
    return "";
}
} // namespace

int main()
{
    for (const auto& p : params::table)
    {
        std::printf ("%s\t%s\t%s\t%.9g\t%.9g\t%.9g\t%.9g\t%.9g\t%s\t", p.id, p.name, kindName (p.kind),
                     (double) p.start, (double) p.end, (double) p.step, (double) p.skew, (double) p.defaultValue,
                     p.unit);
        for (int i = 0; i < p.numChoices; ++i)
            std::printf ("%s%s", i > 0 ? "|" : "", p.choices[i]);
        std::printf ("\n");
    }
    return 0;
}
