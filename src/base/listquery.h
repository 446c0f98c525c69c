#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// What the list picker lists: one of the kinds "UserTB", "SysMenu",
// "SysDoreh", "Usertool" with its two numbers and title.
struct ListRequest
{
    QString kind;
    int P1 = 0;
    int P2 = 0;
    // For "Usertool" the menu kind in decimal; the other kinds ignore it.
    QString title;
};

// True for the four kinds above.
bool IsListKind(const QString &kind);

// The caption naming the list of a kind; empty for an unknown kind.
QString ListKindCaption(const QString &kind);

// The LIKE pattern of a typed filter: the text normalised as stored texts are
// (Persian ye as Arabic ye, Persian and Arabic-Indic digits as ASCII), every
// blank a "%" and a "%" on both ends, so the words must appear in the order
// typed. "%" and "_" typed by the user stay wildcards; there is no escape
// character, so "\" is an ordinary character.
QString ListFilterPattern(const QString &filterText);

// Runs the list of a request narrowed by the filter text on the given
// connection, case-insensitively, ordered by the code. Column 0 is the code
// (an integer), column 1 the title. Every value is bound. On failure the
// returned query is not active and *error says why.
QSqlQuery RunListQuery(const QSqlDatabase &db, const ListRequest &request,
                       const QString &filterText, QSqlError *error = nullptr);
