#pragma once

namespace klonkar::hihat
{

// Display name of a HIHAT corner type 0..5 ("Closed" .. "Trash"); empty outside that range.
const char* typeName (int index);

} // namespace klonkar::hihat
