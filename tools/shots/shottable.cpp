/*
 * Gathers shots from registrars into one list, created on first use.
 */
#include "shots.h"

QList<Shot> &ShotTable()
{
    static QList<Shot> table;
    return table;
}

ShotRegistrar::ShotRegistrar(std::initializer_list<Shot> shots)
{
    for (const Shot &shot : shots)
        ShotTable().append(shot);
}
