/*
 * Looks up a HIHAT type's display name, taking the bound from the table's own entry count.
 */
#include "hihat/type_name.h"

namespace klonkar::hihat
{

const char* typeName (int index)
{
    static const char* const names[] { "Closed", "Pedal", "Open", "Sizzle", "Shaker", "Trash" };

    if (index < 0 || index >= (int) (sizeof (names) / sizeof (names[0])))
        return "";

    return names[index];
}

} // namespace klonkar::hihat
