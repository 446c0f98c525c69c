#pragma once

#include <QtGlobal>

// A granted right is stored as a check value of its own row; a copied or typed
// number grants nothing. The same constants are in CentralDB's rightcode()
// and in the period databases' stock triggers: changing one invalidates every
// right already stored.
enum class RightColumn : int { View = 5, Insert = 6, Delete = 7, Edit = 8 }; // Utl05..Utl08

namespace RightCodeConstants {
constexpr qint32 A = 61; // system
constexpr qint32 B = 1;  // user
constexpr qint32 C = 37; // menu item
constexpr qint32 addend(RightColumn right)
{
    switch (right) {
    case RightColumn::View: return 1009;
    case RightColumn::Insert: return 2003;
    case RightColumn::Delete: return 3001;
    case RightColumn::Edit: return 4007;
    }
    return 0;
}
} // namespace RightCodeConstants

constexpr qint32 RightCode(int system, int user, int menuItem, RightColumn right)
{
    using namespace RightCodeConstants;
    // 32-bit wrap-around as in SQL; no overflow for codes up to 32767.
    const quint32 v = quint32(A) * quint32(system) + quint32(B) * quint32(user)
                      + quint32(C) * quint32(menuItem) + quint32(addend(right));
    return qint32(v);
}

// Equality test of every reader: granted only when the stored value is the
// row's own check value.
constexpr bool RightGranted(qint64 stored, int system, int user, int menuItem, RightColumn right)
{
    return stored == RightCode(system, user, menuItem, right);
}

static_assert(RightCode(140, 9999, 171, RightColumn::View) <= 32767,
              "the stock triggers hold this value in 16 bits");
