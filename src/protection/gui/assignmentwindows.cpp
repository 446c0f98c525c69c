/*
 * Keeps one opener per window in a process-wide table indexed by the enum value; a slot not yet
 * set yields an empty function.
 */
#include "protection/gui/assignmentwindows.h"

#include <array>

namespace {

std::array<AssignmentOpener, 3> &openers()
{
    static std::array<AssignmentOpener, 3> table;
    return table;
}

} // namespace

void SetAssignmentOpener(AssignmentWindow window, AssignmentOpener opener)
{
    openers()[size_t(window)] = std::move(opener);
}

AssignmentOpener AssignmentOpenerFor(AssignmentWindow window)
{
    return openers()[size_t(window)];
}
