/*
 * Gives the inherited folder picker its own object name and button names.
 */
#include "backup/gui/fmsetbackfile.h"

using namespace Qt::StringLiterals;

TFmSetBackFile::TFmSetBackFile(QWidget *parent, Messenger *messenger) : TSelectDirectoryFm(parent, messenger)
{
    setObjectName(u"FmSetBackFile"_s);
    nameButtons(u"BitBtn3"_s, u"BitBtn15"_s);
}
