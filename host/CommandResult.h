// What an entry handler or a routed command answers: 1 when it did not handle the command (the next
// candidate is asked), 2 when it did.
#pragma once

using CommandResult = int;
inline constexpr CommandResult kNotHandled = 1;
inline constexpr CommandResult kHandled = 2;
