#pragma once

// Where the protection window stands when it opens an assignment window:
// its system (Sys01), its admission (Uss01, Uss02), its rights row's menu
// item (Utl03), its period row (Dus03) and the page index of its current tab
// (0 periods, 1 side features, 2 features, 3 reports, 4 editing forms).
// 0 where it has no row.
struct TakhsisPlace
{
    int system = 0;
    int admissionSystem = 0;
    int user = 0;
    int menuItem = 0;
    int period = 0;
    int tab = 4;
};
